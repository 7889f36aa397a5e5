#pragma once

#include "Graphics/Renderer/ObjectList.hpp"

#include <vector>

namespace Orvia::Graphics::Renderer
{
    // The GPU objects of removed records, waiting for the thread that owns the GL context to
    // delete them, so that removing never waits on GL. The renderer's mutex guards it together
    // with the record list.
    template <typename Objects>
    class DeletionQueue
    {
    public:
        // Removes the record with the id from the list, the last record taking its place, and
        // queues its objects; false when no record has the id.
        template <typename Record, typename Id>
        bool Take(std::vector<Record>& records, Id id, Objects Record::*objects)
        {
            Record* record = Helpers::FindRecord(records, id);
            if (record == nullptr)
            {
                return false;
            }
            m_queued.push_back(record->*objects);
            Helpers::EraseRecord(records, *record);
            return true;
        }

        // Queues the objects of every record, then empties the list.
        template <typename Record>
        void TakeAll(std::vector<Record>& records, Objects Record::*objects)
        {
            for (const Record& record : records)
            {
                m_queued.push_back(record.*objects);
            }
            records.clear();
        }

        // Deletes each entry, in the order queued, with `deleteObjects` and empties the queue.
        template <typename Delete>
        void DeleteAll(Delete deleteObjects)
        {
            for (const Objects& objects : m_queued)
            {
                deleteObjects(objects);
            }
            m_queued.clear();
        }

        // Forgets the entries without deleting anything.
        void Drop() { m_queued.clear(); }

    private:
        std::vector<Objects> m_queued;
    };
}
