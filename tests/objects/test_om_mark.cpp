// Undo marks: logging once per mark, undo of writes, creations and frees (freed objects come
// back at their old addresses), nested marks, removal and merging, importance and dropping for
// space, the rollback reserve, memory given back, lock and watch under marks, and a model test
// that snapshots objects, changes them at random and compares after undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <torvo/bsm.h>
#include <torvo/mach.h>

#include "objects/om_fixture.h"

namespace {

using namespace omtest;
using kvtest::raised;

using Bytes = std::vector<unsigned char>;

// Copies size bytes from the start of the block, header included, so the result stays valid after
// the object is freed or moved.
Bytes bytes_of(const void *o, int size)
{
    const auto *p = static_cast<const unsigned char *>(o);
    return Bytes(p, p + size);
}

// Gathers the address of each block the iterator yields. A set makes two calls comparable whatever
// order the blocks are walked in.
std::set<void *> live_blocks()
{
    std::set<void *> found;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *o = OM__next_object_iterator(&it))
        found.insert(o);
    return found;
}

// Reads the pool's current mark afresh. Call it again after placing, undoing or removing a mark,
// because a pointer kept from before may name a mark that is gone.
om::Mark *current_mark() { return om::pool.current; }

// Keeps a model beside object memory: objects holds the expected bytes of the blocks made through
// make, and the helpers change block and model together. A test copies objects when it places a
// mark and, after the undo, passes the copy to expect_state. Undo does not touch the model, so a
// test that goes on comparing objects must assign the copy back first. Blocks made with
// World::bytes directly stay out of the model and would show up as unexpected ones if an undo left
// them alive.
class OmMark : public OmTest {
protected:
    // Blocks already alive once the base fixture is set up; expect_state adds them to the expected
    // ones.
    std::set<void *> baseline;
    std::map<void *, Bytes> objects; /* the test's objects and their contents */

    void SetUp() override
    {
        // The base set-up has to come first: blocks it makes must be in the baseline, or
        // expect_state would report them as leaked.
        OmTest::SetUp();
        baseline = live_blocks();
    }

    void *make(int count, unsigned char fill)
    {
        void *o = World::bytes(count, fill);
        // The characters start after an 8-byte header, so the model entry is 8 + count bytes long,
        // and an object of 0 characters still has 8 bytes to compare.
        objects[o] = bytes_of(o, 8 + count);
        return o;
    }

    /* Writes a byte of an object's characters as a writer does, and into the model. */
    void poke(void *o, int index, unsigned char value)
    {
        // The write comes before the model change on purpose: if logging raises, the model keeps
        // the old byte, which is also what the object holds. The object must already be in the
        // model, since operator[] would otherwise make an empty entry and the index would run past
        // its end.
        write_at<unsigned char>(o, 8 + index, value);
        objects[o][size_t(8 + index)] = value;
    }

    // Frees the block and forgets it in the model. Snapshots taken earlier still hold its bytes,
    // and those are what an undo is compared with.
    void drop(void *o)
    {
        World::free_bytes(o);
        objects.erase(o);
    }

    /* Object memory holds exactly the model's objects with the model's bytes; their flags words
       are those given (0 for an object not named). */
    void expect_state(const std::map<void *, Bytes> &expected, const char *when,
                      const std::map<void *, uint16_t> &flags = {})
    {
        std::set<void *> want = baseline;
        for (auto &[o, b] : expected)
            want.insert(o);
        // Comparing whole sets of addresses catches both a block that should have gone and a freed
        // one that did not come back at its old place.
        EXPECT_EQ(live_blocks(), want) << when;
        for (auto &[o, b] : expected) {
            Bytes now = bytes_of(o, int(b.size()));
            Bytes data = b;
            // Bytes 2 and 3 are the flags word. A snapshot holds the flags from the time the
            // object was made, which marks placed or undone since may have changed, so both sides
            // are blanked here and the flags are checked on their own below.
            now[2] = now[3] = data[2] = data[3] = 0;
            EXPECT_EQ(now, data) << when << ": object " << o;
            auto f = flags.find(o);
            EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, f == flags.end() ? 0 : f->second)
                << when << ": flags of " << o;
        }
        OM_statistics_t s;
        OM_ask_statistics(&s);
        // The counters must agree with the walk too: an undo that restores blocks without
        // correcting the allocation and free counts fails here.
        EXPECT_EQ(s.n_allocs - s.n_frees, want.size()) << when;
    }
};

TEST_F(OmMark, EachObjectIsLoggedOncePerMark)
{
    void *o = make(16, 'a');
    auto before = objects;
    int m1 = OM_place_undo_mark();
    EXPECT_TRUE(OM_is_at_undo_mark());
    poke(o, 0, 'b');
    poke(o, 1, 'c');
    // Two writes but one saved copy: the first sets the logged flag, and the second finds it set
    // and saves nothing.
    EXPECT_EQ(current_mark()->n_modified, 1);
    EXPECT_EQ(current_mark()->n_log_entries, 1);
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, OM_logged_flag);
    EXPECT_FALSE(OM_is_at_undo_mark());
    // Holds 'b' and 'c' but not the later 'd', so it is the state that undoing m2 alone must give
    // back.
    auto at_m2 = objects;
    int m2 = OM_place_undo_mark();
    EXPECT_GT(m2, m1);
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, 0) << "placing a mark clears the older mark's flags";
    poke(o, 2, 'd');
    EXPECT_EQ(current_mark()->n_modified, 1) << "saved again into the new mark";

    // With two marks placed, id 0 undoes the newest one and leaves m1 in place.
    EXPECT_TRUE(OM_undo(0));
    EXPECT_EQ(OM_ask_latest_undo_mark(), m1);
    EXPECT_FALSE(OM_is_valid_undo_mark(m2));
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, OM_logged_flag) << "the older mark's flags are set again";
    expect_state(at_m2, "after undoing the newer mark", {{o, OM_logged_flag}});
    // The model still has the 'd' that was just undone. That does no harm, because the last
    // comparison uses before and not objects.
    poke(o, 3, 'e');
    EXPECT_EQ(current_mark()->n_log_entries, 1) << "still logged in the older mark";

    // The single copy in m1 was taken before the first write, so it takes back 'b', 'c' and 'e'
    // together.
    EXPECT_TRUE(OM_undo(m1));
    expect_state(before, "after undoing both");
    EXPECT_EQ(OM_ask_latest_undo_mark(), -1);
}

TEST_F(OmMark, WithoutMarks)
{
    EXPECT_EQ(OM_ask_latest_undo_mark(), -1);
    EXPECT_FALSE(OM_undo(0));
    EXPECT_FALSE(OM_undo(3));
    EXPECT_FALSE(OM_undo_to_after_mark(0));
    EXPECT_TRUE(OM_is_at_undo_mark());
    EXPECT_FALSE(OM_is_valid_undo_mark(1));
    void *o = make(8, 'x');
    poke(o, 0, 'y'); /* no mark: nothing is saved */
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, 0);
    int m = OM_place_undo_mark();
    // An unknown id is refused with false and leaves the existing mark valid, which the next line
    // checks.
    EXPECT_FALSE(OM_undo(m + 1)) << "no mark of that id";
    EXPECT_TRUE(OM_is_valid_undo_mark(m));
}

TEST_F(OmMark, CreatedThenFreedLeavesNoTrace)
{
    auto before = objects;
    OM_place_undo_mark();
    void *o = World::bytes(30);
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, OM_logged_flag | OM_allocated_flag);
    EXPECT_FALSE(OM_is_at_undo_mark());
    World::free_bytes(o);
    // Freeing an object created under the same mark takes its creation out of the record, so the
    // mark counts as untouched again.
    EXPECT_TRUE(OM_is_at_undo_mark());
    EXPECT_EQ(current_mark()->alloc.n_created, 0);
    EXPECT_TRUE(OM_undo(0));
    expect_state(before, "after undo");
}

TEST_F(OmMark, FreedObjectsComeBackAtTheirAddresses)
{
    void *a = make(100, 'a');
    void *b = make(40, 'b');
    // Stays alive after b, so that the space freed from a and b ends there and does not run on
    // into free memory behind them.
    void *guard = make(0, 0);
    (void)guard;
    auto before = objects;
    OM_place_undo_mark();
    poke(a, 5, 'z');
    drop(a); /* logged, then freed */
    drop(b); /* freed without a write */
    void *c = World::bytes(152, 'c'); /* block length 168: the merged space */
    // The new object lies over the space of both freed ones while the mark still has to bring them
    // back. Undo must therefore remove c and restore two separate objects, with their old bytes,
    // where it lay.
    EXPECT_EQ(c, a);
    EXPECT_TRUE(OM_undo(0));
    expect_state(before, "after undo");
}

TEST_F(OmMark, UndoToAfterMarkKeepsTheMarkEmpty)
{
    void *o = make(10, 'q');
    auto before = objects;
    int m = OM_place_undo_mark();
    poke(o, 1, 'r');
    make(12, 's');
    EXPECT_TRUE(OM_undo_to_after_mark(m));
    // make put the 12-character object into the model and poke changed a byte, so the model is set
    // back to match what the undo did.
    objects = before;
    expect_state(before, "after undo to after the mark");
    EXPECT_EQ(OM_ask_latest_undo_mark(), m);
    EXPECT_TRUE(OM_is_at_undo_mark());
    poke(o, 2, 't');
    EXPECT_EQ(current_mark()->n_modified, 1) << "the kept mark records again";
    // Unlike the undo to after the mark, this one uses the mark up.
    EXPECT_TRUE(OM_undo(m));
    expect_state(before, "after undo");
}

TEST_F(OmMark, RemovingTheMiddleMarkKeepsItsChanges)
{
    // The three objects take different ways through the marks: a is saved in m1 and again in m2, b
    // is first saved in m2, and c is freed in m2 without a write.
    void *a = make(20, 'a');
    void *b = make(20, 'b');
    void *c = make(20, 'c');
    auto s0 = objects;
    int m1 = OM_place_undo_mark();
    poke(a, 0, '1');
    void *n1 = make(5, 'n'); /* created in m1, changed and freed later */
    int m2 = OM_place_undo_mark();
    poke(a, 1, '2'); /* logged in both */
    poke(b, 0, '2'); /* first logged in m2 */
    drop(c);
    poke(n1, 0, 'm');
    void *n2 = make(7, 'o'); /* created in m2 */
    int m3 = OM_place_undo_mark();
    poke(n2, 0, 'p');
    drop(n1);
    auto s3 = objects;

    // The changes of m2 pass to m1, the next older mark. Only n2 carries a flag afterwards, since
    // it is the one living object written under m3, which is still current.
    OM_remove_undo_mark(m2);
    EXPECT_FALSE(OM_is_valid_undo_mark(m2));
    EXPECT_TRUE(OM_is_valid_undo_mark(m1) && OM_is_valid_undo_mark(m3));
    expect_state(s3, "removing a mark changes nothing", {{n2, OM_logged_flag}});
    OM_remove_undo_mark(m3); /* the current mark: merged, flags then brought up to date lazily */
    EXPECT_EQ(OM_ask_latest_undo_mark(), m1);
    EXPECT_FALSE(current_mark()->in_step);
    poke(b, 1, 'x'); /* already logged in m1 (merged): not saved again */
    poke(n2, 1, 'y'); /* created in m1 (merged) */
    // a has a copy in both merged marks but counts once. The copy from m1 has to be the one kept,
    // because s0 holds a as it was before the '1' was written.
    EXPECT_EQ(current_mark()->n_modified, 2) << "a and b";
    EXPECT_EQ(current_mark()->alloc.n_created, 1) << "n2; n1 was freed again";
    EXPECT_TRUE(OM_undo(m1));
    expect_state(s0, "undo to the oldest mark");
}

TEST_F(OmMark, RemovingTheOldestMarkMakesItsChangesPermanent)
{
    void *a = make(20, 'a');
    int m1 = OM_place_undo_mark();
    poke(a, 0, '1');
    int m2 = OM_place_undo_mark();
    // Taken after '1' was written and before '2'. With m1 gone there is no copy from before '1',
    // so this is the oldest state still reachable.
    auto at_m2 = objects;
    poke(a, 1, '2');
    OM_remove_undo_mark(m1);
    EXPECT_FALSE(OM_is_valid_undo_mark(m1));
    EXPECT_TRUE(OM_undo(m2));
    expect_state(at_m2, "m1's change stays");
    EXPECT_EQ(OM_ask_latest_undo_mark(), -1);
    // The undo has already used m2 up, so removing it raises an error, where OM_undo with an
    // unknown id returns false.
    kvtest::Raised r = raised([&] { OM_remove_undo_mark(m2); });
    EXPECT_EQ(r.code, 580046);
    EXPECT_EQ(r.message, "No such undo mark");
}

TEST_F(OmMark, IdsOnlyGrowAndImportance)
{
    // One mark ends by undo and the next by removal; neither way gives its id free for the marks
    // that follow.
    int m1 = OM_place_undo_mark();
    OM_undo(0);
    int m2 = OM_place_undo_mark();
    OM_remove_undo_mark(m2);
    int m3 = OM_place_undo_mark();
    EXPECT_LT(m1, m2);
    EXPECT_LT(m2, m3);
    // The call returns the importance the mark had before: false for a new mark, then true twice,
    // as the third call reads the 1 set by the second.
    EXPECT_FALSE(OM_set_undo_mark_importance(m3, 1));
    EXPECT_TRUE(OM_set_undo_mark_importance(m3, 1));
    EXPECT_TRUE(OM_set_undo_mark_importance(m3, 0));
    EXPECT_EQ(raised([&] { OM_set_undo_mark_importance(m1, 1); }).code, 580046);
}

TEST_F(OmMark, PoolFormsTakeOnlyTheDefaultPool)
{
    const int other = 12;
    const struct {
        const char *what;
        // Lambdas without captures convert to plain function pointers, so calls with different
        // parameters and results fit one table.
        void (*run)(int pool);
    } forms[] = {
        {"place", [](int p) { OM_place_pool_undo_mark(p); }},
        {"undo", [](int p) { OM_undo_pool(p, 0); }},
        {"remove", [](int p) { OM_remove_pool_undo_mark(p, OM_ask_latest_undo_mark()); }},
        {"at mark", [](int p) { OM_pool_is_at_undo_mark(p); }},
        {"latest", [](int p) { OM_ask_pool_latest_undo_mark(p); }},
        {"valid", [](int p) { OM_is_valid_pool_undo_mark(p, 1); }},
    };
    for (const auto &f : forms) {
        kvtest::Raised r = raised([&] { f.run(other); });
        EXPECT_EQ(r.code, 580084) << f.what;
        EXPECT_EQ(r.message, "Not default pool") << f.what;
    }
    int m = OM_place_pool_undo_mark(OM_DEFAULT_POOL_ID);
    EXPECT_EQ(OM_ask_pool_latest_undo_mark(OM_DEFAULT_POOL_ID), m);
    EXPECT_TRUE(OM_pool_is_at_undo_mark(OM_DEFAULT_POOL_ID));
    EXPECT_TRUE(OM_is_valid_pool_undo_mark(OM_DEFAULT_POOL_ID, m));
    int m2 = OM_place_pool_undo_mark(OM_DEFAULT_POOL_ID);
    OM_remove_pool_undo_mark(OM_DEFAULT_POOL_ID, m2);
    EXPECT_TRUE(OM_undo_pool(OM_DEFAULT_POOL_ID, m));
}

TEST_F(OmMark, TheReserveFollowsTheModelAndChunksGoBackWithTheLastMark)
{
    OM_statistics_t s;
    OM_ask_statistics(&s);
    // Memory held before any mark is placed; the undo has to bring the total back to exactly this
    // figure.
    const unsigned long model_before = s.nbytes_from_os;
    EXPECT_GE(s.nbytes_from_os_for_rollback, model_before / 2);

    int m = OM_place_undo_mark();
    std::vector<void *> big;
    for (int i = 0; i < 12; ++i)
        big.push_back(World::bytes(1 << 20)); /* each takes a chunk of its own */
    // Makes a stub chunk exist, so that its return after the undo can be seen.
    void *stub = OM__alloc_stub_object(OM_stub_c);
    (void)stub;
    OM_ask_statistics(&s);
    EXPECT_GT(s.nbytes_from_os, model_before + 12ul * (1 << 20));
    EXPECT_GE(s.nbytes_from_os_for_rollback, s.nbytes_from_os / 2) << "reserve after growth";
    EXPECT_EQ(om::pool.stub_chunks.count, 1);

    // Takes back the twelve large objects and the stub, after which no block lives in their
    // chunks.
    EXPECT_TRUE(OM_undo(m));
    OM_ask_statistics(&s);
    EXPECT_EQ(s.nbytes_from_os, model_before) << "the chunks that became free went back";
    EXPECT_EQ(om::pool.stub_chunks.count, 0) << "no stub lives: the stub chunk went back";
    EXPECT_GE(s.nbytes_from_os_for_rollback, s.nbytes_from_os / 2);
    EXPECT_EQ(s.n_rollmarks_set, 1);
    EXPECT_EQ(s.n_rollbacks_done, 1);
    EXPECT_EQ(s.n_rollbacks_possible, 0);
}

TEST_F(OmMark, StubsAreUndoneLikeObjects)
{
    auto *kept = static_cast<OM_stub_t *>(OM__alloc_stub_object(OM_stub_c));
    // Set directly and before the mark, so nothing is logged and 77 is the value the undo must
    // restore.
    kept->object_class = 77;
    int m = OM_place_undo_mark();
    void *fresh = OM__alloc_stub_object(OM_stub_reference_c);
    EXPECT_EQ(static_cast<OM_object_t *>(fresh)->om_flags, OM_stub_flag | OM_logged_flag | OM_allocated_flag);
    // Writes and then frees the stub, so the undo must bring back the slot as well as the old
    // field value.
    write_at<int32_t>(kept, offsetof(OM_stub_t, object_class), 78);
    OM__free(kept, 64, false);
    EXPECT_TRUE(OM_undo(m));
    EXPECT_EQ(kept->isa, OM_stub_c);
    EXPECT_EQ(kept->om_flags, OM_stub_flag);
    EXPECT_EQ(kept->object_class, 77);
    // This reads a slot whose stub was undone, so it relies on the stub chunk still being there.
    // The reserve test shows the chunk going back once no stub lives; here kept lives on.
    EXPECT_EQ(static_cast<OM_object_t *>(fresh)->isa, OM_not_in_use);
    EXPECT_EQ(live_blocks().count(kept), 1u);
}

TEST_F(OmMark, LockAndWatchUnderAMark)
{
    void *o = make(8, 'l');
    int m = OM_place_undo_mark();
    OM_lock_object(o);
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, OM_lock_flag | OM_alt_logged_flag)
        << "a locked object carries the alternative logged flag";
    // A locked object refuses the write with an error, although a copy of it was already saved
    // when it was locked.
    EXPECT_EQ(raised([&] { write_at<char>(o, 8, 'x'); }).code, 580125);
    OM_undo(m);
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, 0) << "the lock is undone";

    // Locked before the mark this time, so the lock belongs to the state the undo has to restore.
    OM_lock_object(o);
    m = OM_place_undo_mark();
    OM_unlock_object(o); /* a write: the locked object is saved first, without the checks */
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, OM_logged_flag);
    poke(o, 0, 'u');
    OM_undo(m);
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags, OM_lock_flag) << "locked again";
    EXPECT_EQ(static_cast<char *>(o)[8], 'l');
    // Done with no mark set, so it is permanent and the writes below are not refused.
    OM_unlock_object(o);

    OM_watch_object(o);
    m = OM_place_undo_mark();
    write_at<char>(o, 8, '1');
    write_at<char>(o, 9, '2'); /* 0x1000, not 0x0004: every write is seen */
    World::free_bytes(o);
    OM_undo(m);
    std::string log = system_log();
    const std::string p = pointer_text(o);
    size_t first = log.find("OM_WATCH: Writing to watched object " + p);
    ASSERT_NE(first, std::string::npos);
    // Searching from first + 1 requires a second message. An ordinary object passes unnoticed once
    // it is logged, so one message would mean that the second write was missed.
    EXPECT_NE(log.find("OM_WATCH: Writing to watched object " + p, first + 1), std::string::npos);
    EXPECT_NE(log.find("OM_WATCH: Freeing watched object " + p), std::string::npos);
    EXPECT_NE(log.find("OM_WATCH: Rolling back watched object " + p), std::string::npos);
    EXPECT_EQ(static_cast<char *>(o)[8], 'l');
    EXPECT_EQ(OM_is_object_watched(o), 1);

    void *w = make(8, 'w'); /* watched, freed without a write: saved as it was */
    OM_watch_object(w);
    m = OM_place_undo_mark();
    World::free_bytes(w);
    OM_undo(m);
    EXPECT_EQ(static_cast<OM_object_t *>(w)->om_flags, OM_watch_flag);
}

TEST_F(OmMark, PropertyChangesAreLoggedOnceAndUndone)
{
    OM_class_t *cls = world.class_record(kPointClass);
    int m = OM_place_undo_mark();
    OM_set_class_property(kPointClass, OM_class_prop_private);
    // Repeats the same change: the class record is already logged, so the count stays at one for
    // it.
    OM_set_class_property(kPointClass, OM_class_prop_private);
    OM_set_attribute_property(kPointClass, world.point.n, OM_prop_unique);
    EXPECT_EQ(current_mark()->n_modified, 2) << "the class record and the attribute record, once each";
    EXPECT_TRUE(OM_undo(m));
    // cls was fetched before the mark; the undo restores the record in place, so the pointer still
    // reads the right one.
    EXPECT_EQ(cls->properties, 0);
    EXPECT_FALSE(OM_has_attribute_property(kPointClass, world.point.n, OM_prop_unique));
}

TEST_F(OmMark, DeepLogTreesAreRebuilt)
{
    /* Blocks of 16384 bytes lie 16 KB apart: all in one log bucket, logged in address order. */
    std::vector<void *> row;
    for (int i = 0; i < 300; ++i)
        row.push_back(make(16373 - 8, 'r'));
    ASSERT_EQ(static_cast<char *>(row[1]) - static_cast<char *>(row[0]), 16384);
    auto before = objects;
    OM_place_undo_mark();
    for (void *o : row)
        poke(o, 0, 'w');
    // The bucket is bits 7 to 13 of the address, so the numbers repeat every 128 * 128 = 16384
    // bytes. Moving on by one block adds 128 before the mask and leaves the bucket unchanged.
    auto bucket = [](void *o) { return int((reinterpret_cast<uintptr_t>(o) >> 7) & 127); };
    int same = int(std::count_if(row.begin(), row.end(), [&](void *o) { return bucket(o) == bucket(row[0]); }));
    EXPECT_GE(same, 60) << "a chunk's worth of them share the bucket";
    const om::LogBucket &b = current_mark()->log_buckets[bucket(row[0])];
    EXPECT_EQ(b.count, same);
    // Keys that arrive in address order would turn a plain search tree into a list as deep as its
    // count, here at least 60. A depth of at most 18 shows that the tree was rebuilt on the way.
    EXPECT_LE(b.depth, 2 * 9) << "rebuilt, not a list of " << same;
    EXPECT_TRUE(OM_undo(0));
    expect_state(before, "after undo");
}

TEST_F(OmMark, TheUndoableBracketUndoesAndRaisesAgain)
{
    void *o = make(8, 'a');
    auto before = objects;
    kvtest::Raised r = raised([&] {
        OM__undoable([&] {
            write_at<char>(o, 8, 'b');
            // Not entered in the model: if the bracket left this object behind, the comparison
            // would find a block it does not expect.
            World::bytes(20);
            KV_RAISE(580099, "failed on purpose");
        });
    });
    EXPECT_EQ(r.code, 580099);
    expect_state(before, "after the failed bracket");
    EXPECT_EQ(OM_ask_latest_undo_mark(), -1);
    // On success the write stays but the mark does not, so the object must have its new byte and a
    // flags word of 0.
    OM__undoable([&] { poke(o, 0, 'c'); });
    expect_state(objects, "after the bracket that succeeded");
    EXPECT_EQ(OM_ask_latest_undo_mark(), -1);
}

/* Fills the rollback pages with saved copies of objects until the next page cannot be had. */
class OmMarkSpace : public OmMark {
protected:
    std::vector<void *> pool_of_objects;

    void SetUp() override
    {
        OmMark::SetUp();
        // Made before any mark, so the first write to each under a mark has to save a copy of it,
        // 8008 bytes from the header on.
        for (int i = 0; i < 200; ++i)
            pool_of_objects.push_back(make(8000, 'p'));
        // Sets the limit to the pages reserved now, so the log can fill what is there but cannot
        // get more. It must come after the objects are made, as the reserve grows with the model.
        om::pool.rollback_page_cap = om::pool.pages_reserved;
    }

    /* Logs the objects from index next on until logging fails; returns the failure code. */
    int log_until_full(size_t &next)
    {
        // next belongs to the caller and stops at the object whose write failed. Objects below it
        // were logged, while that one is unchanged in memory and in the model. A result of 0 means
        // that all objects fitted.
        for (; next < pool_of_objects.size(); ++next) {
            kvtest::Raised r = raised([&] { poke(pool_of_objects[next], 0, 'w'); });
            if (r.code != 0) {
                EXPECT_EQ(r.message, "Can not guarantee space for one rollback");
                return r.code;
            }
        }
        return 0;
    }
};

TEST_F(OmMarkSpace, AFailedCreationRecordFreesTheBlock)
{
    OM_place_undo_mark();
    size_t next = 0;
    ASSERT_EQ(log_until_full(next), 580077);
    /* Creations take allocation pages from what is left; the one that finds no page fails. */
    std::vector<void *> created;
    // The number of creations that still fit depends on the room left in the pages, so the loop
    // tries until one fails and gives up after 2000.
    for (int i = 0; i < 2000; ++i) {
        // Taken before each attempt, because it is not known beforehand which one will fail.
        std::set<void *> live = live_blocks();
        OM_statistics_t before, after;
        OM_ask_statistics(&before);
        void *o = nullptr;
        kvtest::Raised r = raised([&] { o = World::bytes(16); });
        if (r.code == 0) {
            created.push_back(o);
            continue;
        }
        EXPECT_EQ(r.code, 580077);
        EXPECT_EQ(r.message, "Can not guarantee space for one rollback");
        OM_ask_statistics(&after);
        // Compares the difference and not the counters themselves: the failed creation may count
        // as one allocation and one free.
        EXPECT_EQ(after.n_allocs - after.n_frees, before.n_allocs - before.n_frees) << "the block was freed";
        EXPECT_EQ(live_blocks(), live);
        break;
    }
    EXPECT_LT(created.size(), 2000u) << "a creation failed";
    std::string log = system_log();
    EXPECT_NE(log.find("Pool -316673"), std::string::npos) << "statistics before the failure";
    EXPECT_NE(log.find("Chain 34: length"), std::string::npos);
    EXPECT_NE(log.find("Current: Markpoint 1 &"), std::string::npos);
    om::pool.rollback_page_cap = 0;
    // The undo brings back the 'p' in the first character, byte 8, of each object logged. The
    // bound leaves out the object at next, whose write failed before the model was changed.
    for (size_t i = 0; i < next; ++i)
        objects[pool_of_objects[i]][8] = 'p';
    EXPECT_TRUE(OM_undo(0));
    expect_state(objects, "undo after the failure");
}

TEST_F(OmMarkSpace, TheOldestDroppableMarkIsGivenUpForSpace)
{
    // m1 saves the first 20 objects, and m2 goes on from index 20, so the two marks hold different
    // objects and both use up pages.
    int m1 = OM_place_undo_mark();
    size_t next = 0;
    for (; next < 20; ++next)
        poke(pool_of_objects[next], 0, 'a');
    int m2 = OM_place_undo_mark();
    // Logging fails only after m1 has been dropped: its pages go to m2 first, and the error comes
    // when there is no older mark left to give up.
    EXPECT_EQ(log_until_full(next), 580077) << "after m1 went, the current mark alone cannot grow";
    EXPECT_FALSE(OM_is_valid_undo_mark(m1));
    EXPECT_TRUE(OM_is_valid_undo_mark(m2));
    EXPECT_NE(system_log().find("OM is deleting mark " + std::to_string(m1) + " due to out of space.\n"),
              std::string::npos)
        << "written at every checking level";
}

TEST_F(OmMarkSpace, AnImportantMarkStaysUntilANewMarkNeedsAPage)
{
    int m1 = OM_place_undo_mark();
    OM_set_undo_mark_importance(m1, 1);
    size_t next = 0;
    for (; next < 20; ++next)
        poke(pool_of_objects[next], 0, 'a');
    int m2 = OM_place_undo_mark();
    // The same steps as in the test above, but with m1 marked important the error comes while m1
    // is still there.
    EXPECT_EQ(log_until_full(next), 580077);
    EXPECT_TRUE(OM_is_valid_undo_mark(m1)) << "an important mark is not dropped for a page";
    // Placing a mark does not fail here. It takes its page by giving up m1, so importance protects
    // a mark from further logging but not from a new mark.
    int m3 = OM_place_undo_mark();
    EXPECT_FALSE(OM_is_valid_undo_mark(m1)) << "a new mark without a page drops the oldest";
    EXPECT_TRUE(OM_is_valid_undo_mark(m2) && OM_is_valid_undo_mark(m3));
    EXPECT_NE(system_log().find("OM is deleting mark " + std::to_string(m1) + " due to out of space."),
              std::string::npos);
}

/* A newer mark with more creations than the older one merged into it: every creation stays
   known to the older mark (a freed one is found and taken out, an undo frees the others), whatever
   the checking level (at 0 the record sorts its entries only when one is looked up). */
TEST_F(OmMark, MergedCreationsAreFoundAgainAndUndone)
{
    auto s0 = objects;
    const int m1 = OM_place_undo_mark();
    void *early = World::bytes(24, 'e');
    const int m2 = OM_place_undo_mark();
    std::vector<void *> late;
    // Sizes run from 8 to 57 characters, and the fill byte wraps round after 256 objects.
    for (int i = 0; i < 700; ++i) /* several pages of the record */
        late.push_back(World::bytes(8 + i % 50, static_cast<unsigned char>(i)));
    World::free_bytes(late[300]);
    EXPECT_EQ(current_mark()->alloc.n_created, 699);
    OM_remove_undo_mark(m2);
    EXPECT_EQ(current_mark()->alloc.n_created, 700) << "699 from the newer mark and one of its own";
    // The three frees take creations from the merged part and the older mark's own: 700 - 3 = 697.
    // One missed in the look-up would leave the count too high.
    World::free_bytes(late[5]);
    World::free_bytes(early);
    World::free_bytes(late[699]);
    EXPECT_EQ(current_mark()->alloc.n_created, 697);
    // Checks that the merged record still takes new entries: 697 + 1 = 698.
    void *again = World::bytes(8, 'a');
    EXPECT_EQ(current_mark()->alloc.n_created, 698);
    EXPECT_EQ(static_cast<OM_object_t *>(again)->om_flags, OM_logged_flag | OM_allocated_flag);
    ASSERT_TRUE(OM_undo(m1));
    expect_state(s0, "after undoing the older mark");
}

/* Random writes, creations, frees and reallocations under nested marks, undone (or merged and
   then undone) and compared with snapshots taken by the test. The test keeps, for each live mark,
   the flags its objects must carry: created 0x000C, saved 0x0004. */
TEST_F(OmMark, RandomChangesAreUndoneExactly)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(103);
    std::vector<std::map<void *, uint16_t>> marks; /* oldest first */
    // About one size in 40 is large, from 65536 to 85535 characters; the others run from 0 to 256.
    auto random_count = [&] { return rng() % 40 == 0 ? 65536 + int(rng() % 20000) : int(rng() % 257); };
    // The first entry under a mark wins: an object created under the mark and written later keeps
    // its created flags and does not fall back to merely saved.
    auto touched = [&](void *o, uint16_t f) {
        if (!marks.empty() && !marks.back().count(o))
            marks.back()[o] = f;
    };
    // Erases from the newest mark's map alone. The older maps keep their entry, since an undo of
    // the newest mark brings the object back with the flags it had there.
    auto gone = [&](void *o) { /* an undo of the current mark brings it back to the older ones */
        if (!marks.empty())
            marks.back().erase(o);
    };
    for (int i = 0; i < 300; ++i)
        make(random_count(), static_cast<unsigned char>(i));
    auto change = [&](int steps) {
        for (int s = 0; s < steps; ++s) {
            int what = int(rng() % 100);
            auto it = objects.begin();
            if (!objects.empty())
                std::advance(it, rng() % objects.size());
            // Out of 100 steps about 25 create, 40 write, 20 free and 15 reallocate. With no
            // objects left the step creates one, so it is not dereferenced on an empty map.
            if (objects.empty() || what < 25) {
                touched(make(random_count(), static_cast<unsigned char>(rng())), OM_logged_flag | OM_allocated_flag);
            } else if (what < 65) {
                void *o = it->first;
                // An object of 0 characters has no byte to write, and rng() % 0 would be
                // undefined, so it is skipped.
                int count = int(it->second.size()) - 8;
                if (count > 0) {
                    poke(o, int(rng() % count), static_cast<unsigned char>(rng()));
                    touched(o, OM_logged_flag);
                }
            } else if (what < 85) {
                // The flags go first, because drop erases the map entry that it points to.
                gone(it->first);
                drop(it->first);
            } else {
                /* Reallocation: the object is saved first, as a writer would. */
                void *o = it->first;
                int old_size = int(it->second.size());
                int count = random_count();
                if (!(static_cast<OM_object_t *>(o)->om_flags & OM_logged_flag))
                    OM__log(o);
                touched(o, OM_logged_flag);
                // Read after touched, which makes sure of an entry, and before gone erases it. If
                // the block stays in place it keeps these flags.
                uint16_t was = marks.empty() ? 0 : marks.back()[o];
                auto *n = static_cast<OM_int_vla_t *>(OM__realloc(o, old_size, 8 + count));
                // Copied before the erase, which ends the life of the entry it points to.
                Bytes b = it->second;
                objects.erase(it);
                gone(o);
                b.resize(size_t(8 + count), 0);
                // Clears the bytes gained by growing, to match the zeros resize puts into the
                // model. From 50 to 70 characters the size goes from 58 to 78, so 20 bytes are
                // cleared; when shrinking, max gives 0.
                std::memset(reinterpret_cast<char *>(n) + old_size, 0, size_t(std::max(0, 8 + count - old_size)));
                n->number_of_elements = count;
                // Bytes 4 to 7 of the header are the element count. The test sets it in the object
                // itself and has to repeat it in the model.
                std::memcpy(b.data() + 4, &count, 4);
                objects[n] = b;
                // A block that moved counts as a new creation under the current mark, with both
                // flags, while one resized in place keeps what it had.
                touched(n, n == o ? was : uint16_t(OM_logged_flag | OM_allocated_flag));
            }
        }
    };
    // Six rounds go through the three ways of ending two nested marks twice each. The unmarked
    // changes at the end of a round carry over, so the second pass starts from a different set of
    // objects.
    for (int round = 0; round < 6; ++round) {
        auto s0 = objects;
        int m1 = OM_place_undo_mark();
        marks.emplace_back();
        change(150);
        auto s1 = objects;
        int m2 = OM_place_undo_mark();
        marks.emplace_back();
        change(150);
        switch (round % 3) {
        case 0: /* undo the newer, then the older */
            ASSERT_TRUE(OM_undo(m2));
            marks.pop_back();
            objects = s1;
            // marks.back() now describes m1, so this also checks that the older mark's flags are
            // set again, including on objects that were freed under m2.
            expect_state(objects, "after undoing the newer mark", marks.back());
            change(50);
            ASSERT_TRUE(OM_undo(m1));
            break;
        case 1: /* merge the newer into the older, then undo both */
            OM_remove_undo_mark(m2);
            // The flags noted for m2 are dropped and not merged into those of m1. That is enough,
            // as flags are next compared after the last mark is gone, when all must be 0.
            marks.pop_back();
            change(50);
            ASSERT_TRUE(OM_undo(m1));
            break;
        default: /* undo both at once */
            ASSERT_TRUE(OM_undo(m1));
            break;
        }
        marks.clear();
        // The model still has the changes that were undone. Setting it back lets the unmarked
        // changes below, and the next round's snapshot, start from what memory really holds.
        objects = s0;
        expect_state(objects, "after undoing to the older mark");
        change(40); /* without a mark: permanent */
    }
}

} // namespace
