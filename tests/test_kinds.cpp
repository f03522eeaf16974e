// The one table of kinds: made by name or by type, a name that no kind has is caught, and a
// lookup by type finds only kinds made as that type.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_fixture.h"

namespace {
// In the tests an unknown kind fails the test that asked for it.
[[noreturn]] void throw_unknown_kind(std::string_view name) {
    // The handler must not return, so it throws. The exception leaves the lookup that asked for
    // the name, and the EXPECT_THROW checks below wait for that std::logic_error.
    throw std::logic_error("no entity kind is named " + std::string(name));
}
// The comma expression installs the handler while the program's statics are set up and leaves true
// behind. Tests assert the flag, which ties them to this initialisation having run.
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

// --- Kinds by type -------------------------------------------------------------------------

namespace {
// One type made as two kinds, told apart by what each is made with, and a type of its own.
struct Twin : Entity {
    // Starts at -1, a value no kind here is registered with, so a twin whose create() did not run
    // cannot pass for variant 1 or 2.
    int made_with = -1;
    void create() override { made_with = kind_param(); }
};
struct Loner : Entity {
    static constexpr const char* Kind = "KindsLoner";
};
// Deliberately left out of the registration below: two tests need a type that belongs to no kind,
// so registering it here would break both.
struct Late : Entity {
    static constexpr const char* Kind = "KindsLate";
};
// Told of the overlaps of both twins' kinds and of the loner's.
struct Watcher : Entity {
    static constexpr const char* Kind = "KindsWatcher";
    void create() override { collide_with<Twin, Loner>(); }
};
// Registered during static set-up because register_kind throws once a World exists. The order
// matters too: the collision test expects KindsTwin_1 before KindsTwin_2.
const bool kTypedKinds = (eng::register_kind<Twin>("KindsTwin_1", 1), eng::register_kind<Twin>("KindsTwin_2", 2),
                          eng::register_kind<Loner>(), eng::register_kind<Watcher>(), true);

class TypedKinds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kTypedKinds && kThrowOnUnknownKinds);
        world = std::make_unique<World>(assets, eng::Services{}, 1);
        world->add_room({"room_kinds", 720, 1280, nullptr});
        world->start("room_kinds");
    }
    // Makes the variant registered with parameter n. It looks the kind up by type and number
    // because create<Twin>() throws for a type that has two kinds.
    Twin* twin(int n, double x = 0) {
        return static_cast<Twin*>(world->create_kind(eng::kind_of_type(eng::kind_type_of<Twin>(), n), x, 0, 0));
    }
    // Declared before the world, which is built with it, so that it is destroyed after the world.
    eng::Assets assets;
    std::unique_ptr<World> world;
};
}  // namespace

TEST_F(TypedKinds, AKindSharedByOneTypeKeepsItsOwnNameAndWhatItIsMadeWith) {
    // Made in the order 2, 1, so a name or parameter handed out by creation order instead of by
    // kind would come out swapped.
    Twin* b = twin(2);
    Twin* a = twin(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->kind_name(), "KindsTwin_1");
    EXPECT_EQ(b->kind_name(), "KindsTwin_2");
    EXPECT_EQ(a->made_with, 1);
    EXPECT_EQ(b->made_with, 2);
    EXPECT_EQ(world->count("KindsTwin_1"), 1);
}

TEST_F(TypedKinds, ALookupByTypeFindsOnlyThatTypesKindsAndByVariantOnlyThatKind) {
    // The positions make type and distance disagree. From x=0 the loner at 5 is nearer than any
    // twin (10, 20, 30); from x=100 it is 95 away while the twin at 30 is only 70 away.
    Loner* loner = world->create<Loner>(5, 0, 0);
    Twin* second = twin(2, 10);
    Twin* first = twin(1, 20);
    Twin* third = twin(2, 30);
    EXPECT_EQ(world->first<Loner>(), loner);
    EXPECT_EQ(world->first<Twin>(), second) << "the earliest made of both kinds";
    EXPECT_EQ(world->first<Twin>(1), first);
    EXPECT_EQ(world->first<Twin>(2), second);
    EXPECT_EQ(world->count<Twin>(), 3);
    EXPECT_EQ(world->count<Loner>(), 1);
    EXPECT_EQ(world->nearest<Twin>(0, 0), second) << "the loner is nearer, but of another type";
    EXPECT_EQ(world->nearest<Loner>(100, 0), loner);
    std::vector<Entity*> seen;
    world->each<Twin>([&](Twin& t) { seen.push_back(&t); });
    EXPECT_EQ(seen, (std::vector<Entity*>{second, first, third})) << "in creation order";
    world->destroy_all<Twin>();
    EXPECT_FALSE(world->exists<Twin>());
    EXPECT_TRUE(world->exists<Loner>());
    // An unregistered variant goes the way of a misspelt name and throws, whereas a registered
    // kind with nobody alive just reads as absent.
    EXPECT_THROW(world->first<Twin>(3), std::logic_error) << "no variant 3 was registered";
    EXPECT_THROW(world->create<Twin>(0, 0, 0), std::logic_error) << "a type of two kinds is made by naming one";
}

TEST_F(TypedKinds, AnEntityIsOfATypeOnlyThroughItsKind) {
    Entity* t = twin(2);
    Entity* l = world->create<Loner>(0, 0, 0);
    EXPECT_TRUE(t->is<Twin>());
    EXPECT_FALSE(t->is<Loner>());
    EXPECT_FALSE(l->is<Twin>());
    EXPECT_EQ(t->as<Twin>(), t);
    EXPECT_EQ(l->as<Twin>(), nullptr);
    EXPECT_EQ(l->as<Loner>(), l);
    EXPECT_FALSE(t->is<Entity>()) << "no kind is made as the bare entity";
}

TEST_F(TypedKinds, ATypeToldOfCollisionsBringsEveryKindMadeAsIt) {
    Watcher* w = world->create<Watcher>(0, 0, 0);
    // The list follows the order of the types given to collide_with, with each type opened into
    // its kinds in registration order: both twins, then the loner.
    EXPECT_EQ(w->collides(), (std::vector<eng::KindId>{eng::kind_id("KindsTwin_1"), eng::kind_id("KindsTwin_2"),
                                                       eng::kind_id("KindsLoner")}));
    EXPECT_THROW(w->collide_with<Late>(), std::logic_error) << "a type registered as no kind";
}

TEST_F(TypedKinds, NoKindIsRegisteredWhileAWorldExists) {
    EXPECT_THROW(eng::register_kind<Late>(), std::logic_error);
    // The refused registration must leave no trace. The check that Late cannot be collided with
    // relies on it staying unknown, whichever test runs first.
    EXPECT_FALSE(eng::kind_known(Late::Kind));
    EXPECT_THROW(eng::register_kind<Loner>("KindsTwin_1", 0), std::logic_error) << "a name is one kind";
    EXPECT_NO_THROW(eng::register_kind<Loner>()) << "the same kind again is harmless";
}

// Every kind of the game that has a factory makes an entity of that very kind and name.
TEST_F(KindsTest, EveryRegisteredKindsFactoryMakesThatKind) {
    start_level();
    int made = 0;
    for (eng::KindId k = 0; k < eng::kind_count(); ++k) {
        const eng::KindInfo* info = eng::kind_info(k);
        // Kinds without a factory cannot be created, so they are passed over and not counted.
        if (!info->make) continue;
        Entity* e = w().create_kind(k, 300, 300, -500);
        ASSERT_NE(e, nullptr) << info->name;
        EXPECT_EQ(e->kind(), k) << info->name;
        EXPECT_EQ(e->kind_name(), info->name);
        EXPECT_EQ(e->kind_param(), info->param) << info->name;
        ++made;
    }
    // A lower bound keeps the loop from passing with few or no kinds made. It is not an exact
    // count because the table also holds the kinds registered by tests.
    EXPECT_GE(made, 116);
}
