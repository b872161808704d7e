#pragma once
// Small documents for the content tests: a one-page tree in objects 1 to 3,
// then the test's streams and objects numbered from 4 in the order given.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "testsupport/PDFFixtureBuilder.h"

inline std::shared_ptr<PDFDocument2> pdfContentFixture(
    const std::string& pageEntries, const std::vector<std::pair<std::string, std::string>>& streams = {},
    const std::vector<std::string>& objects = {}) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree({pageEntries})) b.object(b.next(), body);
    for (const auto& [entries, data] : streams) b.stream(b.next(), entries, data);
    for (const auto& body : objects) b.object(b.next(), body);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
}
