#pragma once
// The third stage of a run: regions analysed at once on the run's threads
// and handed on in region order. The one loop of its kind: items go
// through a step on the threads of a budget and come out in the order they
// were taken.
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <new>

#include "shapetrace/Errors.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace {

// Takes items with take(item) (false: no more), runs step(item, thread) on
// each and hands them on with handOn(item) in the order they were taken.
// take and handOn run on the calling thread, step on any thread of the
// budget (the number it gets), several at once. With one thread each item
// is taken, stepped and handed on before the next is taken; with more, take
// runs ahead by up to four items per thread while the budget's threads step
// them, and the calling thread steps queued items while it waits for the
// next one in order.
// A step's exception (std::bad_alloc as EOutOfMemory) is raised on the
// calling thread at its item's turn, after the items before it are handed
// on; an exception of take or handOn at once. Either way steps may still be
// under way until the budget ends: what step refers to must outlive it.
template <typename Item, typename Take, typename Step, typename HandOn>
void RunInOrder(TThreadBudget& budget, Take&& take, const Step& step, HandOn&& handOn) {
    struct TSlot {
        Item Value;
        std::exception_ptr Error;
        std::atomic<bool> Done{false};
    };
    const auto run = [](const Step& work, TSlot& slot, int32_t thread) {
        try {
            work(slot.Value, thread);
        } catch (const std::bad_alloc&) {
            slot.Error = std::make_exception_ptr(EOutOfMemory());
        } catch (...) {
            slot.Error = std::current_exception();
        }
        slot.Done = true;
    };
    const auto finish = [&handOn](TSlot& slot) {
        if (slot.Error) std::rethrow_exception(slot.Error);
        handOn(slot.Value);
    };

    if (budget.Threads() == 1) {
        for (;;) {
            TSlot slot;
            if (!take(slot.Value)) return;
            run(step, slot, 0);
            finish(slot);
        }
    }
    // Posted steps hold the step and their item: both stay while a helper
    // may still run them.
    const auto shared = std::make_shared<const Step>(step);
    const size_t aheadLimit = static_cast<size_t>(budget.Threads()) * 4;
    std::deque<std::shared_ptr<TSlot>> inFlight;
    bool exhausted = false;
    for (;;) {
        while (!exhausted && inFlight.size() < aheadLimit) {
            auto slot = std::make_shared<TSlot>();
            if (!take(slot->Value)) {
                exhausted = true;
                break;
            }
            inFlight.push_back(slot);
            budget.Post([run, shared, slot](int32_t thread) { run(*shared, *slot, thread); });
        }
        if (inFlight.empty()) return;
        const std::shared_ptr<TSlot> slot = std::move(inFlight.front());
        inFlight.pop_front();
        budget.HelpUntil([&slot] { return slot->Done.load(); });
        finish(*slot);
    }
}

}  // namespace shapetrace
