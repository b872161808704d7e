#pragma once
// Putting a matrix from the compensation editor into force: on the edited
// sample alone, or also carried over, coefficient by coefficient, to every
// other sample that has the same channels. Either way the gate tree, the
// graph panels and the layout plot items of the changed samples follow.
// Current document, UI thread.

#include <string>
#include <vector>

// The names and matrix become the sample's spillover (a new data version);
// the workspace is marked dirty and every view of it is refreshed.
void applyCompToSampleWin(const std::string& sample, const std::vector<std::string>& names,
                          const std::vector<std::vector<double>>& matrix);

// The same, and every other registered sample with a spillover takes the
// edited coefficients between the channels it shares with the edited sample
// (names compared upper-cased) at its own positions; its other coefficients
// stay. Each of them gets a new data version, changed or not.
void applyCompToAllSamplesWin(const std::string& sample, const std::vector<std::string>& names,
                              const std::vector<std::vector<double>>& matrix);
