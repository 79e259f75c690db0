# frozen_string_literal: true

# Methods of several Ruby threads: they take turns on the viewer, but a quit or an
# init_renderer of one thread is never held up by another thread's running call.
# It stops that call (which raises that the viewer was closed) and closes the viewer
# itself; is_alive answers at once.

require_relative "fake_viewer_case"
require_relative "../support/call_on_another_thread"

class ExtensionThreadsTest < Minitest::Test
  include FakeViewerCase

  # Placements of a one-triangle tree: 2**22 of them take the importer half a
  # minute and more.
  MANY_PLACEMENTS = 23
  # One quad, and how long the viewer takes over each one of a stream: 3,000 of
  # them take a minute.
  QUAD = [[0, 0, 0, 0, 0, 1, 0, 0, 0, 0] * 4, [0, 1, 2, 0, 0, 2, 3, 0]].freeze
  STREAM_BATCHES = 3000
  SLOW_BATCH_MS = 20
  CLOSED = /\A(do_import|append_faces|prepare_renderer): the viewer was closed during the call \(quit or init_renderer on another thread\)\z/

  # A long call of another thread: what readies it, runs it, and tells that it is under way.
  def long_calls(handle)
    {
      "do_import of #{2**(MANY_PLACEMENTS - 1)} placements" => [
        -> { instruct("brief") },
        -> { @ui.do_import(handle, "/models/tree.skp") },
        -> { lines("Faces").size >= 2 },
      ],
      "a stream of #{STREAM_BATCHES} batches" => [
        -> { instruct("slow #{SLOW_BATCH_MS}") },
        lambda {
          STREAM_BATCHES.times do
            # A quit between two calls leaves none to stop: the next finds no viewer.
            break :no_viewer unless @ui.is_alive

            @ui.append_faces(*QUAD)
          end
        },
        -> { lines("AppendFaces").size >= 5 },
      ],
      "prepare_renderer" => [
        -> { instruct("slow 120000") },
        -> { @ui.prepare_renderer },
        -> { log.include?("Waiting") },
      ],
    }
  end

  def test_quit_or_init_renderer_of_another_thread_stops_a_long_call_and_closes_its_viewer
    handle = HostileDocuments.doubling(MANY_PLACEMENTS).register
    endings = { "quit" => -> { @ui.quit }, "init_renderer" => -> { @ui.init_renderer(@cb, nil) } }
    long_calls(handle).each do |call, (ready, run, under_way)|
      endings.each do |ending, finish|
        name = "#{ending} during #{call}"
        unless @ui.is_alive
          @ui.init_renderer(@cb, nil)
          assert wait_for { running?(viewer_pid) }, name
        end
        viewer = viewer_pid
        File.write(File.join(@dir, "commands.log"), "")
        ready.call
        asked = nil
        alive = nil
        outcome, took, after = CallOnAnotherThread.during(run, under_way, MachineLoad.bound(5)) do
          asked = now
          alive = @ui.is_alive
          asked = now - asked
          finish.call
        end
        assert_equal true, alive, name
        assert_operator asked, :<, MachineLoad.bound(0.5), "#{name}: is_alive answers at once"
        refute_nil after, "#{name}: the other thread's call ended"
        assert_operator took, :<, MachineLoad.bound(3), "#{name}: returned within 3 s"
        assert_operator after, :<, MachineLoad.bound(1), "#{name}: the other call ended within a second"
        assert(outcome == :no_viewer || outcome.to_s.match?(CLOSED), "#{name}: #{outcome.inspect}")
        assert poll_until(MachineLoad.bound(3)) { !running?(viewer) }, "#{name}: its viewer is gone"
        if ending == "init_renderer"
          assert wait_for { lines("Started").size == 1 }, name
          @ui.show_message("after #{name}")
          assert_equal "ShowMessage |after #{name}", log.last, "#{name}: the new viewer takes the next command"
        else
          assert_equal false, @ui.is_alive, name
        end
      end
    end
  ensure
    VellicorHost::HostDocument.unregister(handle) if handle
  end
end
