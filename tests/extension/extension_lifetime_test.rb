# frozen_string_literal: true

# How long the viewer lives: a lost, stopped, stuck or spinning viewer is
# waited for as long as it works and ended when it is not; a quit ends it within
# its bound; signals during a long wait are taken.

require_relative "fake_viewer_case"
require_relative "../support/thread_stack_reserve"

class ExtensionLifetimeTest < Minitest::Test
  include FakeViewerCase

  def zombie?(pid)
    File.read("/proc/#{pid}/stat").split(") ").last.split.first == "Z"
  rescue SystemCallError
    false
  end

  def stopped?(pid)
    Dir.glob("/proc/#{pid}/task/*/stat").all? { |f| File.read(f).split(") ").last.start_with?("T") }
  rescue SystemCallError
    false
  end

  # The stop lands a moment after kill returns; until then the viewer may still take a command.
  def stop_viewer(pid)
    Process.kill(:STOP, pid)
    assert wait_for { stopped?(pid) }, "the viewer stopped"
  end

  # However the host found its viewer gone, do_import answers the same: it raises.
  def test_do_import_raises_after_a_lost_viewer_whether_or_not_the_host_loop_has_run
    handle = small_document.register
    pid = viewer_pid
    Process.kill(:KILL, pid)
    # Ended whole (its leader is a zombie before its last thread has gone).
    assert poll_until(5) { zombie?(pid) && Dir.children("/proc/#{pid}/task").size == 1 }
    error = assert_raises(RuntimeError) { @ui.do_import(handle, "/models/house.skp") }
    assert_equal "do_import: no viewer runs; nothing was imported", error.message, "before the loop has run"
    assert wait_for { @cb.names.include?(:on_renderer_quit) }
    error = assert_raises(RuntimeError) { @ui.do_import(handle, "/models/house.skp") }
    assert_equal "do_import: no viewer runs; nothing was imported", error.message, "after on_renderer_quit"
  ensure
    VellicorHost::HostDocument.unregister(handle) if handle
  end

  # No call waits for good on a viewer that never answers: one that uses CPU all the
  # while is given up at the call limit, a close that waits for a hung command thread
  # at the quit limit (both shortened here); either way the viewer is ended.
  def test_a_viewer_that_never_answers_is_given_up_at_the_limit_and_ended
    cases = {
      "a command the viewer spins on" => ["VL_TEST_CALL_MS", -> { @ui.show_message("fake:spin") }, true],
      "a quit whose close waits for a hung command thread" =>
        ["VL_TEST_QUIT_MS", lambda {
          @ui.show_message("fake:hang-after")
          # Before it hangs, the command thread would stop for the close at once.
          poll_until(5) { log.include?("Hanging") }
          @ui.quit
        }, false],
    }
    cases.each do |name, (limit, call, told)|
      before = started_count
      ENV[limit] = "1500"
      @ui.init_renderer(@cb, nil)
      ENV.delete(limit)
      assert wait_for { started_count == before + 1 }, name
      pid = viewer_pid
      @cb.calls.clear
      started = now
      assert_nil call.call, name
      waited = now - started
      assert_operator waited, :>=, 1.4, "#{name}: waited for as long as the limit"
      assert_operator waited, :<, MachineLoad.bound(4), "#{name}: then given up, and the viewer ended within the grace"
      refute running?(pid), "#{name}: ended"
      assert_equal false, @ui.is_alive, name
      wait_for(0.3) { false }
      assert_equal told, @cb.names.include?(:on_renderer_quit), "#{name}: the host told of a lost viewer only"
    end
  end

  def test_quit_from_ruby_calls_no_callback
    assert_equal true, @ui.is_alive
    assert_nil @ui.quit
    assert_equal false, @ui.is_alive
    wait_for(0.5) { false }
    refute_includes @cb.names, :on_renderer_quit
    assert_includes log, "Closed"
  end

  # The host's loop runs on a thread of its own and waits without Ruby's lock while
  # this thread connects, streams and quits: the wait may be inside the receiver
  # that quit frees. (Under the address sanitizer a freed receiver touched fails the run.)
  def test_quit_while_another_thread_pumps_the_host_loop
    wall = [[0, 0, 0], [100, 0, 0], [100, 0, 100], [0, 0, 100]].flat_map { |p| p + [0, -1, 0, 0, 0, 0, 0] }
    stop = false
    pumped = 0
    pumping = Thread.new do
      until stop
        VLHost.pump(0.01)
        pumped += 1
      end
    end
    30.times do |round|
      @ui.quit
      assert_equal true, @ui.init_renderer(@cb, nil), "round #{round}"
      @ui.append_faces(wall, [0, 1, 2, 0, 0, 2, 3, 0])
      @ui.prepare_renderer
    end
    stop = true
    pumping.join
    assert_operator pumped, :>, 30, "the loop ran throughout"
    assert wait_for { started_count == 31 }, "every round started its viewer: #{started_count}"
    assert_equal true, @ui.is_alive, "the last connection is whole"
  ensure
    stop = true
    pumping&.join
  end

  # Stopped a while (as swapping or a loaded machine stops it), the viewer is
  # waited for, without holding Ruby's other threads, and is not taken for lost.
  def test_a_stopped_viewer_is_waited_for_without_holding_the_other_threads
    pid = viewer_pid
    ticks = 0
    ticker = Thread.new { loop { sleep 0.1; ticks += 1 } }
    stop_viewer(pid)
    resumer = Thread.new { sleep 2; Process.kill(:CONT, pid) }
    started = now
    assert_nil @ui.show_message("after the stop")
    waited = now - started
    assert_operator waited, :>=, 1.5, "the call waited for the viewer"
    assert_operator ticks, :>=, waited * 3, "the ticker ran on meanwhile (10 a second)"
    assert_equal "ShowMessage |after the stop", log.last
    assert_equal true, @ui.is_alive
    wait_for(0.3) { false }
    refute_includes @cb.names, :on_renderer_quit
  ensure
    ticker&.kill
    resumer&.join
  end

  # Stopped for longer than the stuck limit (shortened here), the viewer is lost:
  # every method sees it gone, the host is told once, and the viewer is ended (it
  # would never run again to close by itself).
  def test_a_viewer_stopped_past_the_stuck_limit_is_lost_the_same_way_for_every_method
    ENV["VL_TEST_STUCK_MS"] = "1000"
    @ui.init_renderer(@cb, nil)
    ENV.delete("VL_TEST_STUCK_MS")
    assert wait_for { started_count == 2 }
    pid = viewer_pid
    ticks = 0
    ticker = Thread.new { loop { sleep 0.1; ticks += 1 } }
    stop_viewer(pid)
    begin
      started = now
      second = Thread.new { sleep 0.5; @ui.set_progress(0.5); now }
      assert_nil @ui.show_message("nobody listens")
      returned = now
      # The limit, then the grace a viewer being ended is given before it is terminated.
      assert_operator returned - started, :<, MachineLoad.bound(3.5), "lost soon after the limit"
      assert_operator ticks, :>=, (returned - started) * 3, "the ticker ran on meanwhile (10 a second)"
      assert_operator second.value, :>=, returned, "the second thread's call waited its turn"
      assert_equal false, @ui.is_alive
      refute running?(pid), "ended, not only asked to close"
      later = now
      assert_nil @ui.show_message("still nobody")
      assert_nil @ui.append_material(material)
      assert_nil @ui.do_rendering([0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0])
      assert_operator now - later, :<, MachineLoad.bound(0.5), "later calls return at once"
      assert wait_for { @cb.names.include?(:on_renderer_quit) }, "the host is told"
      wait_for(0.3) { false }
      assert_equal 1, @cb.names.count(:on_renderer_quit), "once"
    ensure
      ticker.kill
      Process.kill(:CONT, pid) if running?(pid)
    end
    refute_includes log, "ShowMessage |still nobody"
  end

  # Ctrl-C or TERM while a call waits for a stopped viewer (which the host waits
  # for far longer) is taken within a second; a quit waits as a command does.
  def test_a_signal_during_a_long_wait_is_taken_within_a_second
    [%w[INT show_message("waits")], %w[TERM show_message("waits")], %w[INT quit]].each do |signal, call|
      dir = Dir.mktmpdir("fake-viewer-signal")
      script = <<~RUBY
        require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
        $stdout.sync = true
        ui = Vellicor_SUInterface.new
        ui.init_renderer(Class.new { def on_reload = nil }.new, nil)
        puts "up"
        $stdin.gets
        begin
          ui.#{call}
          puts "returned"
        rescue SignalException => e
          puts "taken \#{e.signo}"
        end
        exit!(0)
      RUBY
      child_log = File.join(dir, "commands.log")
      io = IO.popen({ "VL_FAKE_VIEWER_DIR" => dir }, [RbConfig.ruby, "-e", script], "r+", err: File::NULL)
      viewer = nil
      begin
        assert_equal "up", io.gets&.chomp, "#{signal} during #{call}"
        viewer = File.readlines(child_log, chomp: true).grep(/^Started/).first.split.last.to_i
        Process.kill(:STOP, viewer)
        assert poll_until(5) { stopped?(viewer) }, "#{signal}: the viewer stopped"
        io.puts "go"
        sleep 0.5
        sent = now
        Process.kill(signal, io.pid)
        ready = IO.select([io], nil, nil, MachineLoad.bound(5))
        line = ready && io.gets&.chomp
        taken = now - sent
        assert_equal "taken #{Signal.list[signal]}", line, "#{signal} during #{call}"
        assert_operator taken, :<, MachineLoad.bound(1.0), "#{signal} during #{call} taken within a second: after #{taken.round(2)} s"
      ensure
        Process.kill(:CONT, viewer) if viewer
        Process.kill(:KILL, io.pid) rescue nil
        ChildProcess.wait(io.pid)
        io.close
        FileUtils.rm_rf(dir)
      end
    end
  end

  def test_a_killed_viewer_leaves_every_method_prompt
    pid = log.grep(/^Started/).first.split.last.to_i
    # A thread of this host, not a new process: how long a process takes to start
    # (a slow machine, a sanitizer runtime preloaded) is no part of the measure.
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    killer = Thread.new { sleep 0.5; Process.kill(:KILL, pid) }
    instruct("hang")
    assert_operator Process.clock_gettime(Process::CLOCK_MONOTONIC) - started, :<, MachineLoad.bound(3.0)
    killer.join
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    assert_nil @ui.append_faces([0] * 30, [0, 1, 2, 0])
    assert_nil @ui.do_rendering([0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0])
    assert_nil @ui.append_material(material)
    assert_nil @ui.prepare_renderer
    assert_equal false, @ui.is_alive
    assert_operator Process.clock_gettime(Process::CLOCK_MONOTONIC) - started, :<, MachineLoad.bound(0.5)
  end

  def test_a_thread_with_too_little_stack_is_refused_and_every_other_call_runs
    # Ruby's smallest thread stack: what the walks and the IPC below them need does
    # not fit, and the call is refused before anything of it runs; the main
    # thread's calls then run. A sanitizer's runtime keeps its own state on every
    # thread's stack as well; the thread gets that much more.
    script = <<~RUBY
      require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
      ui = Vellicor_SUInterface.new
      error = Thread.new do
        ui.show_message("from a small thread")
      rescue SystemStackError => e
        e
      end.value
      print error.class, " ", ui.is_alive.inspect, " ", ui.quit.inspect
    RUBY
    stack = 131_072 + ThreadStackReserve.bytes
    out = ChildProcess.output({ "RUBY_THREAD_MACHINE_STACK_SIZE" => stack.to_s }, RbConfig.ruby, "-e", script)
    assert_equal "SystemStackError false nil", out
  end

  # The README's bound on quit, at the figures themselves: a viewer whose close never
  # finishes, idle or busy, taking SIGTERM or ignoring it, is waited for the whole
  # quit limit (8 s) and then ended; quit returns within 12 s. Each runs in a host
  # of its own, side by side.
  def test_quit_returns_within_its_bound_whatever_the_viewer_does
    cases = { "hangs" => "hang-after", "spins" => "spin-after" }.each_with_object({}) do |(does, instruction), all|
      all["#{does} in its close"] = [instruction]
      all["#{does} in its close and ignores SIGTERM"] = ["ignore-term", instruction]
    end
    hosts = FakeViewerHosts.run(cases.keys) do |name, dir|
      child_log = File.join(dir, "commands.log")
      <<~RUBY
        require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
        def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)
        ui = Vellicor_SUInterface.new
        ui.init_renderer(Class.new { def on_reload = nil }.new, nil)
        #{cases[name].map { |i| "ui.show_message(#{"fake:#{i}".inspect})" }.join("\n")}
        # Before the command thread hangs or spins, it would stop for the close at once.
        sleep 0.01 until File.read(#{child_log.inspect}).match?(/^(Hanging|Spinning)$/)
        viewer = File.read(#{child_log.inspect})[/^Started (\\d+)/, 1]
        started = now
        ui.quit
        waited = now - started
        state = File.read("/proc/\#{viewer}/stat").split(") ").last.split.first rescue "gone"
        print waited, " ", state
      RUBY
    end
    hosts.each do |name, (out, _, _)|
      waited, state = out.split
      assert_operator waited.to_f, :>=, 8, "#{name}: waited the quit limit for the close"
      assert_operator waited.to_f, :<, MachineLoad.bound(12), "#{name}: returned within the bound (12 s)"
      assert_includes %w[gone Z], state, "#{name}: the viewer ended"
    end
  end
end
