#pragma once
// Support rebuilds started by the support page run one after the other, in the order the page
// asked for them: each rebuild replaces the model's support items, which another rebuild and
// the page's list requests would otherwise read while they are destroyed. The handler draws a
// ticket on the main thread when the request arrives; its worker waits for the ticket's turn.

#include <condition_variable>
#include <mutex>

class SupportRebuildQueue {
public:
    // A ticket for the next rebuild; pending until finished.
    unsigned Draw();
    // Blocks until every earlier ticket has finished.
    void WaitTurn(unsigned ticket);
    // Ends the ticket's turn (the ticket must hold it).
    void Finish(unsigned ticket);
    bool Idle() const;
    // Returns once no rebuild is pending; on the main thread it keeps serving the main queue,
    // which the rebuilds hand their scene work to.
    void WaitUntilIdle() const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    unsigned m_next = 0;     // the next ticket drawn
    unsigned m_serving = 0;  // the ticket whose turn it is
};

// The rebuild queue of the support page.
SupportRebuildQueue& SupportRebuilds();

// One rebuild's turn: waits for it on construction, ends it on destruction.
class SupportRebuildTurn {
public:
    SupportRebuildTurn(SupportRebuildQueue& queue, unsigned ticket) : m_queue(queue), m_ticket(ticket) {
        m_queue.WaitTurn(m_ticket);
    }
    ~SupportRebuildTurn() { m_queue.Finish(m_ticket); }
    SupportRebuildTurn(const SupportRebuildTurn&) = delete;
    SupportRebuildTurn& operator=(const SupportRebuildTurn&) = delete;

private:
    SupportRebuildQueue& m_queue;
    unsigned m_ticket;
};
