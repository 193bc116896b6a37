#include "engine/parse/lexer.hpp"

#include <gtest/gtest.h>

namespace tevo::parse {
namespace {

TEST(Lexer, Placeholder) { EXPECT_EQ(lex("").size(), 1u); }

}  // namespace
}  // namespace tevo::parse
