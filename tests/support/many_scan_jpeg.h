#pragma once

#include <cstdint>
#include <vector>

// A progressive JPEG of one grey 8 × 8 block written in `scans` scans, each a sound step of the
// progression: the DC coefficient, then every AC coefficient alone, each first down to bit 10 and then
// refined bit by bit to bit 0; 704 scans at the most. A decoder goes over the whole picture once per
// scan, so the count of scans, not the file's size, sets what decoding costs.
inline std::vector<std::uint8_t> progressiveJPEGOfScans(int scans) {
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8};
  const auto segment = [&jpeg](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
    const std::size_t length = body.size() + 2;
    jpeg.insert(jpeg.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                             static_cast<std::uint8_t>(length & 0xFF)});
    jpeg.insert(jpeg.end(), body.begin(), body.end());
  };
  std::vector<std::uint8_t> quantisation(65, 1);
  quantisation[0] = 0;  // table 0, 8-bit values
  segment(0xDB, quantisation);
  // Progressive frame: 8 bits, 8 × 8 pixels, one component (1) without subsampling on table 0.
  segment(0xC2, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
  // DC table 0 and AC table 0 of one code each, "0", for symbol 0: no DC difference, end of block.
  for (std::uint8_t tableClass : {0x00, 0x10}) {
    std::vector<std::uint8_t> table(18, 0);
    table[0] = tableClass;
    table[1] = 1;  // one code of one bit
    segment(0xC4, table);
  }
  struct Scan {
    std::uint8_t start, end, high, low;
  };
  std::vector<Scan> script;
  for (std::uint8_t coefficient = 0; coefficient < 64; ++coefficient) {
    script.push_back({coefficient, coefficient, 0, 10});
    for (std::uint8_t bit = 10; bit > 0; --bit) script.push_back({coefficient, coefficient, bit, std::uint8_t(bit - 1)});
  }
  for (int scan = 0; scan < scans && scan < static_cast<int>(script.size()); ++scan) {
    const Scan& s = script[static_cast<std::size_t>(scan)];
    segment(0xDA, {1, 1, 0x00, s.start, s.end, static_cast<std::uint8_t>(s.high << 4 | s.low)});
    jpeg.push_back(0x7F);  // the block's one code "0" (or correction bit 0), filled up with ones
  }
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}
