/*
 * Checks the digest function against known texts and the hex formatter on a hand-filled digest, so
 * a failure shows which of the two is wrong.
 */
#include "common/text/sha256_hex.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Every byte counts, NUL included.
  EXPECT_EQ(sha256_hex(std::string_view("a\0b", 3)),
            "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

TEST(Sha256Hex, HexLowerHighNibbleFirst) {
  // The braces zero every byte, so the 00 before ff proves that zero bytes keep both digits.
  Sha256Digest d{};
  d[0] = 0x0A;
  d[1] = 0xF0;
  d[31] = 0xFF;
  const std::string hex = hex_lower(d);
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.substr(0, 4), "0af0");
  EXPECT_EQ(hex.substr(60), "00ff");
}

}  // namespace
}  // namespace quorel
