# frozen_string_literal: true

# End to end: the host takes no messages for a while (its process stopped, or
# running without pumping, as in a long modelling operation) while the user works
# in the viewer with the camera linked. The window answers every input at once,
# its status bar says the host is busy, and once the host reads again what the
# user set reaches it, the last camera among it. The host is a child Ruby process
# that prints what reaches its callbacks.

require_relative "viewer_user"
require "minitest/autorun"
require "rbconfig"

class HostBusyTest < Minitest::Test
  include ViewerUser

  HOST_EXT = ENV.fetch("VL_HOST_EXT_DIR")
  SUPPORT = File.expand_path("../support", __dir__)

  # The host: a wall in front of the camera, then its loop, pumped until told
  # "hold" (it then waits for its next line without pumping; "quit" there quits
  # without pumping again) or "quit".
  HOST = <<~RUBY
    require #{File.join(STAGE, 'Vellicor').inspect}
    require #{File.join(HOST_EXT, 'VLHost').inspect}
    require #{File.join(SUPPORT, 'viewer_process').inspect}
    $stdout.sync = true
    callbacks = Object.new
    def callbacks.on_camera_changed_by_gui(values) = puts("camera \#{values.join(' ')}")
    def callbacks.save_parameters(name, values) = puts("save \#{name} \#{values.join(' ')}")
    def callbacks.on_renderer_quit = puts("quit")
    %i[on_reload on_datetime_updated on_get_scenes on_request_camera_info on_request_shadow_info remove_attribute
       load_parameters].each { |name| callbacks.define_singleton_method(name) { |*| nil } }
    ui = Vellicor_SUInterface.new
    ui.init_renderer(callbacks, nil)
    ui.append_material([1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, "", 0])
    wall = [[-80, 0, -60], [80, 0, -60], [80, 0, 60], [-80, 0, 60]].flat_map { |p| [*p, 0, -1, 0, 0, 0, 0, 0] }
    ui.append_faces(wall, [0, 1, 2, 0, 0, 2, 3, 0])
    ui.prepare_renderer
    ui.do_rendering([0, -400, 0], [0, 1, 0], [0, 0, 1], 0.6, [0, 0, 0])
    puts "viewer \#{ViewerProcess.pid}"
    loop do
      if IO.select([$stdin], nil, nil, 0)
        line = $stdin.gets&.chomp
        break if line.nil? || line == "quit"
        if line == "hold"
          puts "holding"
          break if $stdin.gets&.chomp == "quit"
          puts "pumping"
        end
      end
      VLHost.pump(0.05)
    end
    ui.quit
    puts "quit returned"
  RUBY

  def setup
    @home, @saved_home = PrivateHome.enter("vellicor-busy")
    File.write(File.join(@home, ".VellicorApp"), "[Defaults]\nCameraLink=1\n")
    @lines = Queue.new
    @heard = []
    @host = IO.popen([RbConfig.ruby, "-e", HOST], "r+")
    @reader = Thread.new { @host.each_line { |line| @lines << line.chomp } }
    assert wait_for(60) { heard.any? { |l| l.start_with?("viewer ") } }, "the host started its viewer"
    @viewer = heard.find { |l| l.start_with?("viewer ") }.split.last.to_i
  end

  def teardown
    if @host
      # Its input ended, a host held or stopped quits too.
      Process.kill(:CONT, @host.pid) rescue nil
      @host.close_write
      ChildProcess.wait(@host.pid)
      @host.close rescue nil
    end
    @reader&.join
    PrivateHome.leave(@home, @saved_home)
  end

  def viewer_pid = @viewer

  # What the host printed so far, one line each.
  def heard
    @heard << @lines.pop until @lines.empty?
    @heard
  end

  def cameras = heard.grep(/\Acamera /).map { |l| l.split.drop(1).map(&:to_f) }

  def stored_eye_height
    words = heard.grep(/\Asave eye_height /).last&.split&.drop(2)&.map(&:to_i)
    words && [words[1]].pack("l<").unpack1("e")
  end

  # The status bar's message field holds a text (it is empty while the viewer only shows the model).
  def message_shown?(picture) = darkest(picture, 0.01, 0.96, 0.3, 0.99) < 128

  def stopped?(pid)
    Dir.glob("/proc/#{pid}/task/*/stat").all? { |f| File.read(f).split(") ").last.start_with?("T") }
  rescue SystemCallError
    false
  end

  # The host is held by pause; meanwhile the user turns the wheel 300 steps and
  # types an eye height, and the window says the host is busy.
  def works_on_while_the_host_is_busy(pause)
    shown = settled_picture(60) { |p| p.mean(0.4, 0.4, 0.6, 0.6)[0] > 40 }
    refute_nil shown, "the wall is shown"
    refute message_shown?(shown), "nothing in the message field yet"
    pause.call

    assert driver("wheel", @viewer, 0.5, 0.5, 300), "300 steps toward the wall"
    _, _, width, height = geometry
    assert driver("click", @viewer, width - 150 - 40, height - 8), "a click on the eye-height field"
    assert shown?("", 1.0), "the eye-height pop-up opens within a second"
    assert driver("key", @viewer, "Control_L+a", 50, "")
    assert driver("type", @viewer, "2m", "")
    assert driver("key", @viewer, "Return", 50, "")
    assert wait_for(5) { !shown?("") }, "Return closes the pop-up"
    refute_equal shown, capture, "the wheel moved the view"
    assert wait_for(15) { message_shown?(capture) }, "the status bar says the host is busy"
    assert_nil stored_eye_height, "the host has read nothing meanwhile"
  end

  # Once the host reads again, it has what the user set, the last camera among it.
  def gets_what_the_user_set
    assert wait_for(30) { stored_eye_height&.round(2) == 78.74 }, "the host has the eye height: #{stored_eye_height}"
    assert wait_for(15) { !message_shown?(capture) }, "the host reads again: its own text is back"
    last = cameras.last
    refute_nil last, "cameras reached the host"
    # A right click without a motion tells the host the camera the viewer has.
    _, _, width, height = geometry
    count = cameras.size
    assert driver("rclick", @viewer, width / 2, height / 2)
    assert wait_for(10) { cameras.size > count }, "the click's camera reaches the host"
    now_at = cameras.last
    assert last.zip(now_at).all? { |a, b| (a - b).abs < 1e-3 }, "the last camera reached the host: #{last} #{now_at}"
    assert_operator last[1], :>, -400 + 100, "it is the wheel's, far toward the wall"
  end

  def hold_the_host
    @host.puts("hold")
    assert wait_for(10) { heard.include?("holding") }
  end

  def test_a_stopped_host_gets_what_the_user_set_once_it_runs_again
    pid = @host.pid
    works_on_while_the_host_is_busy(lambda {
      Process.kill(:STOP, pid)
      sleep 0.01 until stopped?(pid)
    })
    Process.kill(:CONT, pid)
    gets_what_the_user_set
  end

  def test_a_host_that_does_not_pump_gets_what_the_user_set_once_it_pumps_again
    works_on_while_the_host_is_busy(method(:hold_the_host))
    @host.puts("go")
    gets_what_the_user_set
  end

  # The host quits without pumping again: what the user set reaches it through the quit.
  def test_a_host_that_quits_without_pumping_gets_what_the_user_set_before_quit_returns
    works_on_while_the_host_is_busy(method(:hold_the_host))
    @host.puts("quit")
    assert wait_for(30) { heard.include?("quit returned") }, "quit returned"
    done = heard.index("quit returned")
    saved = heard.index { |l| l.start_with?("save eye_height ") }
    refute_nil saved, "the eye height reached the host"
    assert_operator saved, :<, done, "before quit returned"
    assert_equal 78.74, stored_eye_height&.round(2)
    last = cameras.last
    refute_nil last, "cameras reached the host"
    assert_operator last[1], :>, -400 + 100, "the last is the wheel's, far toward the wall"
    refute_includes heard, "quit", "the host quit: it is not told the viewer quit"
  end
end
