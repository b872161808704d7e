#pragma once
// Shrink-to-fit labels for rows of buttons that share a fixed width: a label
// cut into the pieces it may wrap between (words of Latin text, single
// characters of Chinese, Japanese and Korean), and preferred widths shrunk to
// the available width as CSS flex-shrink does with factor 1 and each item's
// basis its preferred width, no item going below its minimum.

#include <string>
#include <string_view>
#include <vector>

namespace FlexShrink {

// The pieces of a label in text order; white space separates and is dropped.
std::vector<std::string> tokenize(std::string_view text);

// Whether a character (one extended grapheme cluster) is CJK: a single scalar
// in the kana, CJK ideograph or Hangul syllable ranges, or a cluster of several
// scalars that holds one from planes 2 and 3.
bool isCJK(std::string_view character);
bool hasPlane2or3Scalar(std::string_view character);

// One width per preferred width. `minimums` must hold at least as many entries
// as `preferred`; missing ones count as 0. The result exceeds `available` when
// the minimums alone do.
std::vector<double> distribute(const std::vector<double>& preferred, const std::vector<double>& minimums,
                               double available);

}  // namespace FlexShrink
