#include "renderer/LayoutToolbarModel.h"

LayoutChrome buildLayoutToolbarChrome(int64_t, int64_t, int64_t, WinAnnotGlyphAtlas*,
                                      const std::vector<std::string>&, int64_t, const std::string&,
                                      const LayoutSelUIState&, const std::vector<std::string>&, int64_t,
                                      const std::string&, int64_t, const std::string&, bool, const std::string&,
                                      const std::optional<std::string>&, const std::optional<std::string>&) {
    return {};
}
