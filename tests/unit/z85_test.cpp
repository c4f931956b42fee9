// Z85 (ZeroMQ RFC 32) and the channel key made with it.
#include "common/text/z85.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/shell/invoke_key.hpp"

namespace quorel {
namespace {

// Serves only to check that each character of a key belongs to Z85.
constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, RfcVectorAndRoundTrips) {
  // Each 4 bytes become 5 characters, so these 8 give 10.
  const std::vector<uint8_t> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), hello);

  // The extremes of one group: every digit 0, and the largest 32-bit value.
  EXPECT_EQ(z85_encode(std::vector<uint8_t>{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  // Holds every byte value once: 256 bytes are 64 groups, hence 320 characters.
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  const auto text = z85_encode(all);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 320u);
  EXPECT_EQ(z85_decode(*text), all);
}

// Bytes must come in fours and characters in fives. The group %nSc0 is the largest 32-bit value,
// so %nSc1 is one too many, though all its characters are valid. Empty text decodes successfully
// to no bytes.
TEST(Z85, RefusesWhatIsNotZ85) {
  EXPECT_FALSE(z85_encode(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(z85_decode("Hell"));
  EXPECT_FALSE(z85_decode("Hell\""));  // outside the alphabet
  EXPECT_FALSE(z85_decode("%nSc1"));   // more than 32 bits
  EXPECT_TRUE(z85_decode(""));
}

TEST(InvokeKey, TwentyCharactersOfSixteenFreshBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto key = make_invoke_key();
    ASSERT_TRUE(key) << key.error();
    ASSERT_EQ(key->size(), 20u);
    for (char c : *key) EXPECT_NE(kAlphabet.find(c), std::string_view::npos) << *key;
    // Decoding and encoding again must return the same key, which shows that it is plain Z85 of 16
    // bytes.
    const auto bytes = z85_decode(*key);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 16u);
    EXPECT_EQ(z85_encode(*bytes), *key);
    seen.insert(*key);
  }
  // The set drops repeats, so 50 entries mean that no two keys were equal.
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace quorel
