# frozen_string_literal: true

# How long another Ruby thread could not run while a block ran: a thread that sleeps
# 10 ms at a time notes the longest stretch between its wake-ups. Work that holds
# Ruby's lock without letting other threads run shows here.
module ThreadWait
  module_function

  # Runs the block and answers that stretch, in seconds.
  def longest
    now = -> { Process.clock_gettime(Process::CLOCK_MONOTONIC) }
    longest = 0.0
    ticker = Thread.new do
      loop do
        t = now.call
        sleep 0.01
        longest = [longest, now.call - t].max
      end
    end
    yield
    longest
  ensure
    ticker&.kill
  end
end
