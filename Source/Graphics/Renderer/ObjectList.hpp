#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// The object list every renderer keeps: records named by a 16-bit id from the renderer's own
// counter, found by id, and removed by moving the last record into the gap.
namespace Orvia::Graphics::Renderer::Helpers
{
    // Takes the next id from a renderer's counter and stores it back. 0 names no object, so a
    // counter that wraps skips it.
    template <typename Id>
    Id NextId(Id& counter)
    {
        if (++counter == 0)
        {
            ++counter;
        }
        return counter;
    }

    // The first record in list order with the id, or null.
    template <typename Record, typename Id>
    Record* FindRecord(std::vector<Record>& records, Id id)
    {
        const auto found =
            std::find_if(records.begin(), records.end(), [id](const Record& record) { return record.id == id; });
        return found == records.end() ? nullptr : &*found;
    }

    // Drops `record`, one of `records`: the last record takes its place, so the drawing order
    // of the others changes.
    template <typename Record>
    void EraseRecord(std::vector<Record>& records, Record& record)
    {
        if (&record != &records.back())
        {
            record = std::move(records.back());
        }
        records.pop_back();
    }
}
