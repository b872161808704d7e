// imgdecode FILE OUT: decodes a JPEG with Orvanta's own decoder and writes the
// components exactly as the decoder gives them, as binary PNM: P5 for grey, P6
// for RGB, P7 (PAM, depth 4) for CMYK. Exits non-zero when the decoder gives
// nothing, so scripts can compare it with other decoders.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "VeziDova/codecs/JPEGDecoder.h"
#include "base/CommandLine.h"

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: imgdecode FILE OUT\n"
        "  decodes the JPEG file FILE and writes its pixels to OUT\n";
    if (const auto done = base::cli::answerStandardSwitches("imgdecode", kUsage, argc, argv)) return *done;
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "imgdecode: cannot read " << argv[1] << "\n";
        return 2;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto image = JPEGDecoder::decode(bytes);
    if (!image) {
        std::cerr << "imgdecode: the decoder gave nothing for " << argv[1] << "\n";
        return 1;
    }

    const std::string w = std::to_string(image->width);
    const std::string h = std::to_string(image->height);
    std::string header;
    switch (image->components) {
    case 1: header = "P5\n" + w + " " + h + "\n255\n"; break;
    case 3: header = "P6\n" + w + " " + h + "\n255\n"; break;
    default:
        header = "P7\nWIDTH " + w + "\nHEIGHT " + h + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n";
        break;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(image->pixels.data()),
              static_cast<std::streamsize>(image->pixels.size()));
    out.close();
    if (!out) {
        std::cerr << "imgdecode: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
