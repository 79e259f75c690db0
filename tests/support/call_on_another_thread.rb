# frozen_string_literal: true

# A long call of the extension on a thread of its own, and what this thread does
# meanwhile (a quit, an init_renderer): how long each took, and what the call came to.
module CallOnAnotherThread
  module_function

  def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

  # Runs call on a thread of its own and, once under_way answers true (asked every
  # 10 ms, at most a minute), the block on this thread. Answers what the call came to
  # (its value, or the message of the RuntimeError it raised), the seconds the block
  # took, and the seconds from the block's end to the call's end (negative when the
  # call ended first; nil when it has not ended limit seconds after the block).
  def during(call, under_way, limit)
    outcome = nil
    ended = nil
    worker = Thread.new do
      outcome = begin
        call.call
      rescue RuntimeError => e
        e.message
      end
      ended = now
    end
    deadline = now + 60
    sleep 0.01 until under_way.call || now > deadline
    started = now
    yield
    returned = now
    [outcome, returned - started, worker.join(limit) && ended - returned]
  ensure
    worker&.kill
  end
end
