# frozen_string_literal: true

# End to end: how long the viewer lives, with the real VLApp under the window
# manager. Whatever the host's callbacks call, the connection they belong to ends
# once they have returned, and a viewer they start stays; the viewer ends with its
# host however the host ends; one that stops answering is given up and ended.
# Hosts that end are child Ruby processes; a viewer made to hang is the viewer
# program's test driver (tests/viewer/ViewerTestDriver.cpp) beside a copy of the
# extension.

require_relative "viewer_user"
require_relative "../support/hostile_documents"
require_relative "../support/call_on_another_thread"
require "minitest/autorun"
require "rbconfig"

# The callbacks a host gives: each records its call; on_renderer_quit runs what the
# test gives it.
class LifetimeCallbacks
  attr_reader :names
  attr_accessor :on_quit

  def initialize
    @names = []
  end

  def on_reload = @names << :on_reload
  def on_camera_changed_by_gui(_values) = nil
  def on_datetime_updated(_values) = nil
  def on_get_scenes = []
  def on_request_camera_info = nil
  def on_request_shadow_info = nil
  def remove_attribute(_name) = nil
  def save_parameters(_name, _values) = nil
  def load_parameters(_name) = nil

  def on_renderer_quit
    @names << :on_renderer_quit
    @on_quit&.call
  end
end

class ViewerLifetimeTest < Minitest::Test
  include ViewerUser

  HOST_EXT = ENV.fetch("VL_HOST_EXT_DIR")
  TEST_DRIVER = ENV.fetch("VL_VIEWER_TEST_DRIVER")
  SUPPORT = File.expand_path("../support", __dir__)
  HOST_LIB = File.expand_path("../../host/lib/vellicor_host", __dir__)
  COTTAGE = File.expand_path("../../host/samples/cottage", __dir__)

  def setup
    @home, @saved_home = PrivateHome.enter("vellicor-lifetime")
    @ui = Vellicor_SUInterface.new
  end

  def teardown
    @ui.quit
    PrivateHome.leave(@home, @saved_home)
  end

  # A view that shows a model: its middle unlike its edge (an empty one is sky and ground).
  def model_shown?(p) = p.mean(0.4, 0.45, 0.6, 0.6).zip(p.mean(0.02, 0.2, 0.1, 0.3)).any? { |a, b| (a - b).abs > 12 }

  # A wall across the view of FRONT (red, 160 x 120 at 400 units), and what it takes
  # to show it: the material, the wall, the preparation and the camera.
  WALL = [[-80, 0, -60], [80, 0, -60], [80, 0, 60], [-80, 0, 60]].flat_map { |p| [*p, 0, -1, 0, 0, 0, 0, 0] }.freeze
  FRONT = [[0, -400, 0], [0, 1, 0], [0, 0, 1], 0.6, [0, 0, 0]].freeze
  AWAY = [[0, -400, 0], [0, -1, 0], [0, 0, 1], 0.6, [0, -800, 0]].freeze

  def show_wall
    @ui.append_material([1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, "", 0])
    @ui.append_faces(WALL, [0, 1, 2, 0, 0, 2, 3, 0])
    @ui.prepare_renderer
    look(FRONT)
  end

  # The red wall fills the middle of the view.
  def wall_shown?(p) = p.mean(0.4, 0.4, 0.6, 0.6).then { |r, g, b| r > g + 40 && r > b + 40 }

  # A camera the viewer takes whether its camera is linked to the host's or not.
  def look(camera)
    @ui.init_reload
    @ui.do_rendering(*camera)
  end

  # What a child that the host forks (an export, a background job) does, and how it
  # ends (after its action, by exit! unless the action ends it otherwise); what it
  # reports goes into the pipe.
  FORK_CHILD_ACTIONS = {
    "quit" => ->(ui, report) { t = Process.clock_gettime(Process::CLOCK_MONOTONIC); ui.quit; report.puts "quit #{Process.clock_gettime(Process::CLOCK_MONOTONIC) - t}" },
    "an inherited at_exit quit" => ->(_, _) { $host_at_exit_quit = true; exit },
    "exit" => ->(_, _) { exit },
    "exit!" => ->(_, _) { exit!(0) },
    "a camera" => ->(ui, _) { ui.do_rendering(*AWAY) },
    "is_alive" => ->(ui, report) { report.puts "alive #{ui.is_alive}" },
    "do_import" => ->(ui, report) { ui.do_import(0, "/models/x.skp") rescue report.puts "import #{$!.message}" },
    "the host loop pumped" => ->(_, _) { VLHost.pump(0.5) },
    "SIGKILL" => ->(_, _) { Process.kill(:KILL, Process.pid) },
  }.freeze

  # The viewer belongs to the host's process that started it: whatever a forked child
  # of the host calls, however it ends (its inherited at_exit quit among the ways), the
  # parent's viewer runs on and shows the next camera, and the parent is told nothing.
  def test_what_a_forked_child_does_leaves_its_parents_viewer_as_it_was
    @cb = LifetimeCallbacks.new
    # A host script's clean-up, registered before it forks: its children inherit it.
    ui = @ui
    $host_at_exit_quit = false
    at_exit { ui.quit if $host_at_exit_quit }
    FORK_CHILD_ACTIONS.each do |name, action|
      unless @ui.is_alive
        assert_equal true, @ui.init_renderer(@cb, nil), name
        show_wall
      end
      look(AWAY)
      refute_nil settled_picture(40) { |p| !wall_shown?(p) }, "#{name}: the view away from the wall"
      viewer = viewer_pid
      reader, writer = IO.pipe
      child = fork do
        reader.close
        action.call(@ui, writer)
        exit!(0)
      end
      writer.close
      report = reader.read.lines(chomp: true)
      reader.close
      ChildProcess.wait(child)
      wait_for(1) { false }
      assert_equal true, @ui.is_alive, name
      assert_equal viewer, viewer_pid, "#{name}: the same viewer runs"
      refute_includes @cb.names, :on_renderer_quit, name
      look(FRONT)
      refute_nil settled_picture(40) { |p| wall_shown?(p) }, "#{name}: the parent's viewer shows its camera"
      case name
      when "quit"
        assert_operator report.first.to_s.split.last.to_f, :<, bound(0.5), "the child's quit returns at once"
      when "is_alive"
        assert_equal ["alive false"], report, "the child has no viewer"
      when "do_import"
        assert_equal ["import do_import: no viewer runs; nothing was imported"], report
      end
    end
  end

  # A grid of side x side squares (two triangles each) in the plane y = 0, as
  # append_faces takes it.
  def grid(side)
    vertices = (0..side).flat_map { |r| (0..side).flat_map { |c| [c, 0, r, 0, -1, 0, 0, 0, 0, 0] } }
    indices = (0...side).flat_map do |r|
      (0...side).flat_map do |c|
        p = r * (side + 1) + c
        [p, p + 1, p + side + 2, 0, p, p + side + 2, p + side + 1, 0]
      end
    end
    [vertices, indices]
  end

  CLOSED = /\A(do_import|append_faces|prepare_renderer): the viewer was closed during the call \(quit or init_renderer on another thread\)\z/

  # A quit or init_renderer of one thread during another thread's long call (an
  # import of hundreds of thousands of placements, a long stream, a preparation)
  # stops that call, which raises within a second; quit returns within 3 s with its
  # viewer gone; after init_renderer the new viewer shows the next model.
  def test_quit_or_init_renderer_of_another_thread_stops_a_long_call_and_closes_its_viewer
    @cb = LifetimeCallbacks.new
    many = HostileDocuments.many_instances(400_000).register
    prepared = HostileDocuments.many_instances(100_000).register
    batch = grid(100)
    calls = {
      "do_import" => [nil, -> { @ui.do_import(many, "/models/many.skp") }],
      "a stream" => [nil, lambda {
        2000.times do
          # A quit between two calls leaves none to stop: the next finds no viewer.
          break :no_viewer unless @ui.is_alive

          @ui.append_faces(*batch)
        end
      }],
      "prepare_renderer" => [-> { @ui.do_import(prepared, "/models/prepared.skp") }, -> { @ui.prepare_renderer }],
    }
    endings = { "quit" => -> { @ui.quit }, "init_renderer" => -> { @ui.init_renderer(@cb, nil) } }
    calls.each do |call, (ready, run)|
      endings.each do |ending, finish|
        name = "#{ending} during #{call}"
        assert_equal true, @ui.init_renderer(@cb, nil), name unless @ui.is_alive
        viewer = viewer_pid
        ready&.call
        begun = nil
        under_way = -> { begun && now - begun > 0.3 }
        outcome, took, after = CallOnAnotherThread.during(-> { begun = now; run.call }, under_way,
                                                          bound(5), &finish)
        refute_nil after, "#{name}: the other thread's call ended"
        assert_operator took, :<, bound(3), "#{name}: returned within 3 s"
        assert_operator after, :<, bound(1), "#{name}: the call ended within a second"
        assert(outcome == :no_viewer || outcome.to_s.match?(CLOSED), "#{name}: #{outcome.inspect}")
        ended = now
        sleep 0.05 while running?(viewer) && now - ended < bound(5)
        refute running?(viewer), "#{name}: the viewer is gone"
        next unless ending == "init_renderer"

        refute_equal viewer, viewer_pid, name
        show_wall
        refute_nil settled_picture(40) { |p| wall_shown?(p) }, "#{name}: the new viewer shows the model"
      end
    end
  ensure
    [many, prepared].each { |h| VellicorHost::HostDocument.unregister(h) if h }
  end

  # Whatever a plugin's on_renderer_quit calls once its viewer is gone (killed, or
  # closed by the user through the window manager), the connection ends once the
  # callback has returned, and a viewer it starts stays and shows the next model.
  # (Run under the address sanitizer too: a connection freed under its callback
  # shows there.)
  def test_what_on_renderer_quit_calls_works_whether_the_viewer_was_killed_or_closed
    model = VellicorHost::Samples::Cottage.build
    handle = HostileDocuments.many_instances(3).register
    calls = {
      quit: -> { @ui.quit },
      init_renderer: -> { @ui.init_renderer(@cb, nil) },
      is_alive: -> { @ui.is_alive },
      do_import: -> { @ui.do_import(handle, "/models/boxes.skp") rescue $! },
    }
    endings = {
      "killed" => ->(pid) { Process.kill(:KILL, pid) },
      "closed by the window manager" => ->(pid) { assert driver("close", pid) },
    }
    calls.each do |call, action|
      endings.each do |ending, finish|
        name = "#{call} when #{ending}"
        @cb = LifetimeCallbacks.new
        answers = []
        @cb.on_quit = -> { answers << action.call }
        assert_equal true, @ui.init_renderer(@cb, nil), name
        pid = viewer_pid
        assert ChildProcess.run(UIDRIVER, "window", pid.to_s, (30 * TIME_SCALE).to_s, out: File::NULL), name
        finish.call(pid)
        assert wait_for { answers.size == 1 }, "#{name}: on_renderer_quit"
        wait_for(0.3) { false }
        assert_equal 1, @cb.names.count(:on_renderer_quit), "#{name}: told once"
        case call
        when :init_renderer
          assert_equal true, answers.first, name
          assert_equal true, @ui.is_alive, "#{name}: the viewer started inside the callback stays"
          refute_equal pid, viewer_pid, name
          VellicorHost::Exporter.new(@ui).export(model)
          refute_nil settled_picture(40) { |p| model_shown?(p) }, "#{name}: the new viewer shows the model"
          @ui.quit
        when :do_import
          assert_kind_of RuntimeError, answers.first, name
          assert_equal "do_import: no viewer runs; nothing was imported", answers.first.message, name
        else
          assert_includes [nil, false], answers.first, name
        end
        assert_equal false, @ui.is_alive, name
      end
    end
  ensure
    VellicorHost::HostDocument.unregister(handle) if handle
  end

  # The Ruby program of a host: loads the extension (from extension_dir) and the
  # host's loop, connects with a callback object that needs nothing, runs body.
  def host_script(body, extension_dir: STAGE)
    <<~RUBY
      require #{File.join(extension_dir, 'Vellicor').inspect}
      require #{File.join(HOST_EXT, 'VLHost').inspect}
      require #{HOST_LIB.inspect}
      require #{File.join(SUPPORT, 'hostile_documents').inspect}
      require #{File.join(SUPPORT, 'viewer_process').inspect}
      $stdout.sync = true
      def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)
      callbacks = Object.new
      def callbacks.on_reload = nil
      ui = Vellicor_SUInterface.new
      ui.init_renderer(callbacks, nil)
      wall = [[-80, 0, -60], [80, 0, -60], [80, 0, 60], [-80, 0, 60]].flat_map { |p| [*p, 0, -1, 0, 0, 0, 0, 0] }
      stream = lambda do
        ui.append_material([1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, "", 0])
        ui.append_faces(wall, [0, 1, 2, 0, 0, 2, 3, 0])
      end
      finish = lambda do
        ui.prepare_renderer
        ui.do_rendering([0, -400, 0], [0, 1, 0], [0, 0, 1], 0.6, [0, 0, 0])
      end
      #{body}
    RUBY
  end

  def running?(pid)
    stat = File.read("/proc/#{pid}/stat")
    stat[/\((.*)\)/, 1] == "VLApp" && !%w[Z X].include?(stat.split(") ").last.split.first)
  rescue SystemCallError
    false
  end

  HOST_ENDINGS = {
    "exit" => "exit 0",
    "an uncaught exception" => 'raise "the host failed"',
    "Interrupt" => "Process.kill(:INT, Process.pid); sleep 30",
    "exit!" => "exit!(0)",
    "SIGKILL" => "sleep 30",
    "SIGTERM" => "sleep 30",
    # The channel stays open in the child: the viewer sees its host's process end.
    "SIGKILL, a forked child of the host living on" => "puts fork { sleep 30 }; sleep 30",
  }.freeze

  # However the host ends (its script's end, an error it does not catch, Ctrl+C,
  # exit!, or a signal that ends it, also while a child it forked keeps the channel
  # open), after it streamed a model or had one imported, its viewer is gone 5 s
  # later, while the display stays up.
  def test_no_viewer_outlives_its_host_however_the_host_ends
    sends = {
      "a stream" => "stream.call; finish.call",
      "an import" => 'ui.do_import(HostileDocuments.many_instances(3).register, "/models/boxes.skp"); finish.call',
    }
    sends.each do |sent, send|
      hosts = HOST_ENDINGS.map do |ending, finish|
        script = host_script("#{send}\nputs ViewerProcess.pid\n#{finish}")
        reader, writer = IO.pipe
        pid = Process.spawn(RbConfig.ruby, "-e", script, out: writer, err: File::NULL)
        writer.close
        [ending, pid, reader]
      end
      forked = []
      viewers = hosts.to_h do |ending, pid, reader|
        line = IO.select([reader], nil, nil, 60 * TIME_SCALE) && reader.gets
        forked << reader.gets.to_i if ending.include?("forked")
        reader.close
        Process.kill(ending[/\ASIG([A-Z]+)/, 1], pid) if ending.start_with?("SIG")
        [ending, [pid, line.to_i]]
      end
      viewers.each do |ending, (host, viewer)|
        name = "the host ends by #{ending} after #{sent}"
        assert_operator viewer, :>, 0, "#{name}: the viewer started"
        ChildProcess.wait(host)
        ended = now
        sleep 0.05 while running?(viewer) && now - ended < bound(5)
        refute running?(viewer), "#{name}: no viewer 5 s later"
      end
    ensure
      (hosts&.map { |_, pid, _| pid }.to_a + forked.to_a).each { |pid| Process.kill(:KILL, pid) rescue nil }
    end
  end

  # The host ends (exit!) during the first render, during a stream and during an
  # import, ten times each, ten hosts at once: each viewer closes as for quit and
  # keeps what a close keeps (the four windows' places, the camera link, the
  # light/image presets) in its settings file before it is gone, without the end
  # that the viewer's own bound forces on a close that does not finish.
  def test_a_viewer_whose_host_ended_keeps_what_a_close_keeps
    sends = {
      "a render" => "",
      "a stream" => "require #{COTTAGE.inspect}\nmodel = VellicorHost::Samples::Cottage.build\nui.init_reload\n" \
                    "loop { VellicorHost::Exporter.new(ui).export(model) }",
      "an import" => "ui.init_reload\n" \
                     'loop { ui.do_import(HostileDocuments.many_instances(3).register, "/models/boxes.skp") }',
    }
    preset = "[LightImagePresets/Dusk]\nSun=0.5\nAmbient=0.25\n"
    sends.each do |sent, send|
      hosts = 10.times.map do
        home = Dir.mktmpdir("vellicor-host-ended")
        File.write(File.join(home, ".VellicorApp"), preset)
        body = <<~BODY
          def callbacks.load_parameters(_name) = nil
          def callbacks.save_parameters(_name, _values) = nil
          stream.call
          finish.call
          puts ViewerProcess.pid
          Thread.new { sleep 0.15; exit!(0) }
          #{send}
          exit!(0)
        BODY
        reader, writer = IO.pipe
        pid = Process.spawn({ "HOME" => home }, RbConfig.ruby, "-e", host_script(body), out: writer,
                            err: File.join(home, "stderr.txt"))
        writer.close
        [home, pid, reader]
      end
      hosts.each_with_index do |(home, host, reader), round|
        name = "round #{round}, the host ended during #{sent}"
        viewer = (IO.select([reader], nil, nil, 60 * TIME_SCALE) && reader.gets).to_i
        reader.close
        assert_operator viewer, :>, 0, "#{name}: the viewer started"
        ChildProcess.wait(host)
        ended = now
        sleep 0.05 while running?(viewer) && now - ended < bound(5)
        refute running?(viewer), "#{name}: the viewer is gone"
        kept = File.read(File.join(home, ".VellicorApp"))
        %w[MainView PresetsPanel LightPanel LogPanel].each do |window|
          %w[PosX PosY Width Height Visible Maximized].each do |key|
            assert_match(/^\[Layouts\/#{window}\](?:\n[^\[].*)*\n#{key}=-?\d+$/, kept, "#{name}: #{window} #{key}")
          end
        end
        assert_match(/^CameraLink=[01]$/, kept, "#{name}: the camera link")
        assert_match(/^\[LightImagePresets\/Dusk\](?:\n[^\[].*)*\nSun=0\.5$/, kept, "#{name}: the presets")
        refute_includes File.read(File.join(home, "stderr.txt")), "did not close in time", "#{name}: closed by itself"
      ensure
        FileUtils.rm_rf(home)
      end
    ensure
      hosts&.each { |_, pid, _| Process.kill(:KILL, pid) rescue nil }
    end
  end

  # A host killed while its viewer starts (before or after it handed the channel
  # over, whenever the kill lands) leaves no viewer either.
  def test_a_host_killed_while_its_viewer_starts_leaves_no_viewer
    3.times do |round|
      host = Process.spawn(RbConfig.ruby, "-e", host_script("sleep 30"), out: File::NULL, err: File::NULL)
      viewer = nil
      started = now
      sleep 0.005 until (viewer = ViewerProcess.pid(host)) || now - started > 30 * TIME_SCALE
      refute_nil viewer, "round #{round}: the viewer started"
      # A little later each round: the viewer further on its way up.
      sleep 0.2 * round
      Process.kill(:KILL, host)
      ChildProcess.wait(host)
      host = nil
      ended = now
      sleep 0.05 while running?(viewer) && now - ended < bound(5)
      refute running?(viewer), "round #{round}: no viewer 5 s later"
    ensure
      if host
        Process.kill(:KILL, host)
        ChildProcess.wait(host)
      end
    end
  end

  # A copy of the extension with the viewer program's test driver in VLApp's place,
  # playing scenario once the host's first picture is shown; the driver's log.
  def driver_host(scenario)
    dir = Dir.mktmpdir("vellicor-driver")
    FileUtils.cp(File.join(STAGE, "Vellicor.so"), dir)
    File.symlink(TEST_DRIVER, File.join(dir, "VLApp"))
    log = File.join(dir, "driver.log")
    env = { "VL_DRIVER_SCENARIO" => scenario, "VL_DRIVER_LOG" => log, "VL_STAGE_DIR" => STAGE }
    [dir, log, env]
  end

  # Runs the host's script in a child with the test driver as its viewer; answers
  # what it printed, one line each, and its exit status.
  def run_driver_host(scenario, body, env = {})
    dir, log, driver_env = driver_host(scenario)
    awaited = "until File.exist?(#{log.inspect}) && File.read(#{log.inspect}).include?(\"#{scenario == 'deadlock-gui' ? 'deadlocked' : 'hung'}\"); VLHost.pump(0.05); end"
    script = host_script("stream.call; finish.call\n#{awaited}\n#{body}", extension_dir: dir)
    output = ChildProcess.output(driver_env.merge(env), RbConfig.ruby, "-e", script)
    [output.lines(chomp: true), $?]
  ensure
    FileUtils.rm_rf(dir) if dir
  end

  # A viewer whose command thread hangs without using the CPU closes for quit only
  # as far as the thread lets it: quit waits for the close at most its limit (8 s),
  # then ends it, and returns within its bound (12 s, README "When the viewer counts
  # as lost").
  def test_a_viewer_whose_command_thread_hangs_is_gone_within_the_bound_after_quit
    lines, status = run_driver_host("hang-commands", <<~RUBY)
      viewer = ViewerProcess.pid
      started = now
      ui.quit
      puts now - started
      puts viewer
    RUBY
    assert status.success?, status.inspect
    waited, viewer = lines.last(2)
    assert_operator waited.to_f, :<, bound(12), "quit returned within its bound (12 s)"
    refute running?(viewer.to_i), "the viewer is gone"
  end

  # Waits until the viewer's process has ended (it ends by itself within its
  # bound once it has hung up); whether it has.
  def ended?(pid, seconds = 5)
    started = now
    sleep 0.05 while running?(pid) && now - started < bound(seconds)
    !running?(pid)
  end

  # A viewer whose GUI thread deadlocks uses no CPU once every other thread waits
  # for it (its waits block, none wakes to look again). It finds its window has
  # not run for the stuck limit (shortened here) while the host works and hangs
  # up: the host's call ends, the host is told once, and the viewer ends.
  def test_a_viewer_whose_gui_thread_deadlocks_is_declared_lost_and_ended
    lines, status = run_driver_host("deadlock-gui", <<~RUBY, { "VL_TEST_STUCK_MS" => "3000" })
      def callbacks.on_renderer_quit = $told = ($told || 0) + 1
      viewer = ViewerProcess.pid
      cpu = -> { (ViewerProcess.cpu_seconds(viewer) * 1e9).round }
      used = Thread.new do
        sleep 0.5
        before = cpu.call
        sleep 2
        cpu.call - before
      end
      started = now
      ui.init_reload
      stream.call
      finish.call
      puts used.value
      puts now - started
      puts ui.is_alive
      deadline = now + 3
      VLHost.pump(0.05) until $told || now > deadline
      puts $told.to_i
      puts viewer
    RUBY
    assert status.success?, status.inspect
    used, waited, alive, told, viewer = lines.last(5)
    assert_operator used.to_i, :<, 2_000_000, "nanoseconds of CPU in 2 s while the host waited"
    # The window stopped just before the host began: the limit counts from then.
    assert_operator waited.to_f, :>=, 2.5, "the window was given the stuck limit"
    assert_operator waited.to_f, :<, bound(3 + 2 + 3), "then the viewer was lost"
    assert_equal "false", alive
    assert_equal "1", told, "the host is told once"
    assert ended?(viewer.to_i), "the viewer is gone"
  end

  # A viewer whose window hangs while its command thread still answers every
  # camera: the host, sending only cameras, is told the viewer is lost within the
  # stuck limit (shortened here), and no viewer is left.
  def test_a_viewer_whose_window_hangs_is_lost_while_the_host_only_sends_cameras
    lines, status = run_driver_host("deadlock-gui", <<~RUBY, { "VL_TEST_STUCK_MS" => "3000" })
      def callbacks.on_renderer_quit = $told = ($told || 0) + 1
      viewer = ViewerProcess.pid
      started = now
      cameras = 0
      until $told || now - started > 30
        ui.do_rendering([0, -400 + cameras % 10, 0], [0, 1, 0], [0, 0, 1], 0.6, [0, 0, 0])
        cameras += 1
        VLHost.pump(0.1)
      end
      puts now - started
      puts cameras
      puts $told.to_i
      puts ui.is_alive
      puts viewer
    RUBY
    assert status.success?, status.inspect
    waited, cameras, told, alive, viewer = lines.last(5)
    assert_operator cameras.to_i, :>, 1, "the host sent cameras meanwhile"
    assert_operator waited.to_f, :<, bound(3 + 2), "within the stuck limit"
    assert_equal "1", told, "the host is told once"
    assert_equal "false", alive
    assert ended?(viewer.to_i), "the viewer is gone"
  end
end
