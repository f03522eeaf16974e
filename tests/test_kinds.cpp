// The one table of kinds: made by name, and a name that no kind has is caught.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game_fixture.h"

namespace {
// In the tests an unknown kind fails the test that asked for it.
[[noreturn]] void throw_unknown_kind(std::string_view name) {
    throw std::logic_error("no entity kind is named " + std::string(name));
}
const bool kThrowOnUnknownKinds = (eng::set_unknown_kind_handler(throw_unknown_kind), true);
}  // namespace

class KindsTest : public GameTest {};

TEST_F(KindsTest, EveryKindOfTheGameCanBeMadeByName) {
    ASSERT_TRUE(kThrowOnUnknownKinds);
    start_level();
    for (const char* kind : {"ENEMIGO_A", "NIVEL_Disparo", "EXPLOSION", "MONEDAS", "SCORE"}) {
        Entity* e = w().create_kind(kind, 300, 300, -500);
        ASSERT_NE(e, nullptr) << kind;
        EXPECT_EQ(e->kind_name(), kind);
        EXPECT_TRUE(w().exists(kind));
    }
}

TEST_F(KindsTest, AMisspeltKindNameIsCaughtWhereverItIsAsked) {
    start_level();
    EXPECT_THROW(w().exists("ENEMIGO_X"), std::logic_error);
    EXPECT_THROW(w().count("Enemigo_A"), std::logic_error);
    EXPECT_THROW(w().create_kind("BOSS_Z", 0, 0, 0), std::logic_error);
    EXPECT_THROW(first("PLAYERR"), std::logic_error);
    // A registered kind with no entity alive is simply absent.
    EXPECT_NO_THROW(EXPECT_FALSE(w().exists("SCORE_BOSS")));
}
