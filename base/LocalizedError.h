#pragma once
// The base of the program's typed errors (the FCS reader's, the JSON reader's
// and writer's, the ZIP writer's, ...): whoever shows a failure to the user
// catches this one type and shows its description.

#include <stdexcept>
#include <string>

namespace base {

class LocalizedError : public std::runtime_error {
public:
    explicit LocalizedError(const std::string& message) : std::runtime_error(message) {}
    ~LocalizedError() override;

    // The text for the user, in the interface language. what() keeps the text
    // the error was made with; an error whose text depends on the language
    // looks it up again here, since the language may change in between.
    virtual std::string description() const;
};

}  // namespace base
