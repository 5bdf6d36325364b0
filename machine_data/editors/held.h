/*
 * What a rule keeps that holds its entry at a value while its condition holds (consist.h): the
 * value the entry had when the rule first held it, given back when the condition ends, so that
 * an answer undone undoes what it derived (mirroring the machine Z axis of a lathe clears the
 * dependent head's mirror about X; mirroring it no more gives that mirror back).
 *
 * Invariants: the rule sets its entry where its condition starts to hold (or the value it holds
 * changes) and gives the kept value back where the condition ends, only while the entry still
 * holds what the rule put there, so that an answer given to the entry meanwhile stands; data replaced as a whole (the
 * defaults of a pass, a file loaded: md::data_generation) forget what was kept, so that nothing
 * of another file is ever given back. A rule that holds nothing (its condition never held since
 * the data were taken) leaves its entry as it is when the condition ends.
 */
#ifndef MACHINE_DATA_EDITORS_HELD_H
#define MACHINE_DATA_EDITORS_HELD_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "machine_data/model/mdarrays.h"

namespace ed {

/* T is the entry's type: int32_t for integers, double for reals (compared by their bits, so
   that a value written again unchanged is the same); Logical for logicals, which compare by their
   truth. */
struct Logical {};

/* What every held entry keeps beside its values: whether the rule holds it, and for which data. */
class HeldState {
protected:
    /* Data replaced as a whole since the rule last looked: nothing is held any more. */
    void forget_other_data()
    {
        if (generation_ != md::data_generation()) {
            holding_ = false;
            generation_ = md::data_generation();
        }
    }
    unsigned long long generation_ = ~0ULL;
    bool holding_ = false;
};

template <class T>
class Held : HeldState {
    using Value = std::conditional_t<std::is_same_v<T, Logical>, int32_t, T>;

public:
    /* The condition holds: the first time, the entry's value is kept and the entry set to v; after
       that only a changed v is set (the rule running again on an input that leaves v as it was
       leaves an answer given to the entry meanwhile). */
    void hold(Value &entry, Value v)
    {
        forget_other_data();
        if (!holding_) {
            kept_ = entry;
            holding_ = true;
        } else if (same(v, set_)) {
            return;
        }
        entry = v;
        set_ = v;
    }
    /* The condition has ended and the entry stays as it is: the next hold starts afresh. */
    void forget()
    {
        forget_other_data();
        holding_ = false;
    }
    /* The condition has ended: what was kept is given back, unless an answer changed the entry
       since it was held. */
    void release(Value &entry)
    {
        forget_other_data();
        if (holding_ && same(entry, set_))
            entry = kept_;
        holding_ = false;
    }

private:
    static bool same(Value a, Value b)
    {
        if constexpr (std::is_same_v<T, Logical>)
            return (a != 0) == (b != 0);
        else
            return std::memcmp(&a, &b, sizeof a) == 0;
    }
    Value kept_{}, set_{};
};

/* A text entry held at a text, as Held: given back while it still reads what the rule set. */
class HeldText : HeldState {
public:
    void hold(md::Field entry, std::string_view v)
    {
        forget_other_data();
        const std::string wanted = padded(entry, v);
        if (!holding_) {
            kept_.assign(entry.view());
            holding_ = true;
        } else if (wanted == set_) {
            return;
        }
        entry.set(v);
        set_.assign(entry.view());
    }
    void release(md::Field entry)
    {
        forget_other_data();
        if (holding_ && entry.view() == set_)
            entry.set(kept_);
        holding_ = false;
    }

private:
    /* v as the field holds it: cut or blank-padded to its width. */
    static std::string padded(md::Field entry, std::string_view v)
    {
        std::string t(v.substr(0, static_cast<size_t>(entry.w)));
        t.resize(static_cast<size_t>(entry.w), ' ');
        return t;
    }
    std::string kept_, set_;
};

} // namespace ed

#endif
