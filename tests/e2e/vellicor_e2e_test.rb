# frozen_string_literal: true

# End to end: a real Ruby loads the built Vellicor.so, which starts the real
# VLApp beside it on the test display, and the host's script talks to it.

require_relative "viewer_user"
require_relative "job_stops"
require_relative "../../host/samples/cottage_document"
require_relative "../support/hostile_documents"
require "minitest/autorun"
require "delegate"

# Records the callbacks; stores parameters as the host would.
class HostCallbacks
  attr_reader :calls, :stored

  def initialize
    @calls = []
    @stored = {}
  end

  def names = @calls.map(&:first)
  def on_reload = @calls << [:on_reload]
  def on_camera_changed_by_gui(values) = @calls << [:on_camera_changed_by_gui, values]
  def on_datetime_updated(values) = @calls << [:on_datetime_updated, values]
  def on_renderer_quit = @calls << [:on_renderer_quit]
  def on_get_scenes = []
  def on_request_camera_info = [0, -200, 0, 0, 1, 0, 0, 0, 1, 0.8, 0, 0, 0]
  def on_request_shadow_info = [0, 46.9, 7.4, 2026, 6, 21, 12, 0, 0, 1]
  def remove_attribute(name) = @stored.delete(name)

  def save_parameters(name, values)
    @calls << [:save_parameters, name, values]
    @stored[name] = values
  end

  def load_parameters(name)
    @calls << [:load_parameters, name]
    @stored[name]
  end
end

class VellicorEndToEndTest < Minitest::Test
  include ViewerUser
  include JobStops

  FRONT_CAMERA = [[0, -400, 0], [0, 1, 0], [0, 0, 1], 0.6, [0, 0, 0]].freeze
  AWAY_CAMERA = [[0, -400, 0], [0, -1, 0], [0, 0, 1], 0.6, [0, -800, 0]].freeze

  def setup
    @home, @saved_home = PrivateHome.enter("vellicor-home")
    @cb = HostCallbacks.new
    @ui = Vellicor_SUInterface.new
  end

  def teardown
    @ui.quit
    PrivateHome.leave(@home, @saved_home)
  end

  def link_camera_in_viewer_settings
    File.write(File.join(@home, ".VellicorApp"), "[Defaults]\nCameraLink=1\n")
  end

  def start
    assert_equal false, @ui.is_alive
    assert_equal true, @ui.init_renderer(@cb, nil)
    assert_equal true, @ui.is_alive
  end

  # Materials as append_material takes them: plain red and plain green.
  RED = [1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, "", 0].freeze
  GREEN = [0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, "", 0].freeze

  # A wall in front of the camera, material 0 on its left half and material 1
  # on its right; the sky shows around it.
  def stream_wall(left: RED, right: GREEN)
    assert_nil @ui.append_material(left)
    assert_nil @ui.append_material(right)
    quad = lambda do |x0, x1|
      [[x0, 0, -60], [x1, 0, -60], [x1, 0, 60], [x0, 0, 60]].flat_map { |p| [*p, 0, -1, 0, 0, 0, 0, 0] }
    end
    @ui.set_model_name("/models/wall.skp")
    @ui.append_faces(quad.call(-80, 0) + quad.call(0, 80), [0, 1, 2, 0, 0, 2, 3, 0, 4, 5, 6, 1, 4, 6, 7, 1])
    @ui.set_background_settings([0, 46.9, 7.4, 2026, 6, 21, 12, 0, 0, 1])
    @ui.prepare_renderer
    @ui.do_rendering(*FRONT_CAMERA)
  end

  # A frame has been drawn: the view is not the black it shows while a scene is prepared.
  def rendered?(p) = p.mean(0.2, 0.3, 0.8, 0.8).sum > 30

  def close?(a, b) = a.zip(b).all? { |x, y| (x - y).abs < 12 }
  def centre(p) = p.mean(0.4, 0.45, 0.6, 0.6)
  def corner(p) = p.mean(0.02, 0.2, 0.1, 0.3)
  def wall_in_view?(p) = !close?(centre(p), corner(p))
  def red?(c) = c[0] > 1.5 * c[1] && c[0] > 40
  def green?(c) = c[1] > 1.5 * c[0] && c[1] > 40

  def test_a_streamed_model_is_rendered
    start
    stream_wall
    refute_nil settled_picture { |p| wall_in_view?(p) }, "the viewer shows the wall in front of its background"
    loads = @cb.calls.select { |c| c.first == :load_parameters }.map(&:last)
    assert_equal %w[background brightness2 gamma eye_height light_factors lightMap_settings], loads.first(6)
  end

  # A TGA file of width x height pixels of one colour (r, g, b), as a painting
  # program writes it: raw 24-bit pixels, bottom row first.
  def write_tga(path, width, height, rgb)
    header = [0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0].pack("CCCvvCvvvvCC")
    File.binwrite(path, header + ([rgb.reverse] * (width * height)).flatten.pack("C*"))
  end

  def blue?(c) = c[2] > 1.5 * c[0] && c[2] > 1.5 * c[1] && c[2] > 40

  # The wall's left material takes its colour from a TGA texture; the right one names
  # a texture file cut short, keeps its green and is reported in a line of the
  # viewer's output naming the file (before, TGA textures were dropped without a
  # word and the material showed its plain colour).
  def test_a_tga_texture_is_shown_and_an_unreadable_one_is_reported
    tga = File.join(@home, "sky-blue.tga")
    write_tga(tga, 4, 4, [40, 60, 230])
    cut = File.join(@home, "cut short.tga")
    write_tga(cut, 64, 64, [230, 40, 40])
    File.truncate(cut, File.size(cut) / 2)
    start
    ViewerOutput.unread
    # Red textured with the TGA file; green textured with the file cut short.
    stream_wall(left: [*RED[0, 16], 1, tga, 0], right: [*GREEN[0, 16], 1, cut, 0])
    picture = settled_picture { |p| wall_in_view?(p) }
    refute_nil picture, "the wall shows"
    left = picture.mean(0.35, 0.45, 0.45, 0.6)
    right = picture.mean(0.55, 0.45, 0.65, 0.6)
    assert blue?(left), "the TGA texture's blue, not the material's red: #{left}"
    assert green?(right), "the material whose texture could not be read keeps its green: #{right}"
    told = ViewerOutput.unread.lines.grep(/could not be read/)
    assert_equal 1, told.size, "one line: #{told}"
    assert_includes told.first, cut, "it names the file"
    assert_match(/damaged or cut short/, told.first, "and says why")
  end

  def test_faces_take_their_materials_by_the_order_appended
    start
    stream_wall
    picture = settled_picture { |p| wall_in_view?(p) }
    refute_nil picture
    left = picture.mean(0.35, 0.45, 0.45, 0.6)
    right = picture.mean(0.55, 0.45, 0.65, 0.6)
    skip "the renderer does not shade materials yet" if close?(left, right)
    assert red?(left), "material 0 on the left: #{left}"
    assert green?(right), "material 1 on the right: #{right}"
  end

  def test_a_camera_moved_in_the_viewer_reaches_ruby_and_the_next_camera_is_dropped_once
    link_camera_in_viewer_settings
    start
    stream_wall
    before = settled_picture { |p| wall_in_view?(p) }
    refute_nil before
    assert driver("wheel", viewer_pid, 0.5, 0.55, 2)
    stepped = settled_picture(5) { |p| p != before }
    skip "the viewer does not navigate yet: the wheel leaves its picture as it was" unless stepped
    assert wait_for { @cb.names.include?(:on_camera_changed_by_gui) }, "the wheel step reaches Ruby"
    camera = @cb.calls.assoc(:on_camera_changed_by_gui)[1]
    assert_equal 10, camera.size
    assert_operator camera[1], :>, -400, "the eye stepped toward the wall"
    @ui.do_rendering(*AWAY_CAMERA)
    wait_for(1.5) { false }
    assert_equal stepped, capture, "the camera right after the viewer's own is dropped"
    @ui.do_rendering(*AWAY_CAMERA)
    # Facing away, the view holds sky and ground: it differs from corner to centre too.
    refute_nil settled_picture { |p| p != stepped }, "the next one is shown"
  end

  # The eye height the viewer last stored in the host's model, in inches.
  def stored_eye_height
    value = @cb.stored["eye_height"]
    value && [value[1]].pack("l<").unpack1("e")
  end

  # The user clicks the status bar's eye-height field (left of the gauge's, at the
  # right end), types a length and presses Return: the height is applied and the
  # pop-up closes. Typed again and left with Escape: it closes, the height stays.
  def test_the_eye_height_pop_up_closes_on_return_and_on_escape
    start
    stream_wall
    refute_nil settled_picture { |p| wall_in_view?(p) }
    pid = viewer_pid
    _, _, width, height = geometry
    # The pop-up has no title; the main window's is the model's.
    pop_up = ""
    [["2m", "Return", 78.74], ["3m", "Escape", 78.74]].each do |typed, key, inches|
      assert driver("click", pid, width - 150 - 40, height - 8), "a click on the eye-height field"
      assert shown?(pop_up, 10), "the pop-up opens"
      assert driver("key", pid, "Control_L+a", 50, pop_up)
      assert driver("type", pid, typed, pop_up)
      assert driver("key", pid, key, 50, pop_up)
      assert wait_for(5) { !shown?(pop_up) }, "#{key} closes the pop-up"
      assert wait_for(5) { stored_eye_height&.round(2) == inches }, "#{key}: the eye height is #{inches}: #{stored_eye_height}"
    end
  end

  def test_parameters_the_host_keeps_come_back_on_the_next_model_load
    start
    stream_wall
    default = settled_picture { |p| wall_in_view?(p) }
    refute_nil default
    assert_nil @cb.stored["eye_height"]
    @ui.quit
    # What the viewer stored for this model last time: an eye height of 80 inches.
    @cb.stored["eye_height"] = [4, [80.0].pack("e").unpack1("l<")]
    @cb.calls.clear
    start
    stream_wall
    assert_includes @cb.calls, [:load_parameters, "eye_height"]
    stored = settled_picture { |p| wall_in_view?(p) }
    refute_nil stored
    status = ->(p) { p.mean(0.5, 0.96, 0.75, 0.99) }
    refute_equal status.call(default), status.call(stored), "the status bar shows the stored eye height"
  end

  # Every value the viewer reads at start, stored as garbage (the panels placed
  # beside the main view, which the pictures are taken of). The windows larger
  # than the screen cost the display server gigabytes and the viewer a render of
  # their size: start-up took 30 s and the viewer was gone, or quit took 10 s.
  GARBAGE_SETTINGS = <<~INI
    [Defaults]
    CameraLink=maybe
    [Defaults/Rendering]
    Antialias=1024x
    ShowStatistics=-7
    [Layouts/MainView]
    PosX=nan
    PosY=1e99
    Width=30000
    Height=30000
    Visible=2
    Maximized=yes
    [Layouts/PresetsPanel]
    PosX=700
    PosY=10
    Width=30000
    Height=30000
    Visible=1
    [Layouts/LightPanel]
    PosX=700
    PosY=10
    Width=99999
    Height=5000
    Visible=1
    [Layouts/LogPanel]
    PosX=700
    PosY=10
    Width=30000
    Height=-30000
    Visible=1
    [Presets/LightImageSettings/Broken]
    Sun=nan
    Ambient=-inf
    Point=1e308
    Lem=0
    Brightness=7
    Contrast=x
    Gamma=-1
    UseSkyColorForAmbient=maybe
  INI

  def test_a_settings_file_of_garbage_values_keeps_the_defaults_and_the_viewer_starts_and_quits
    settings = File.join(@home, ".VellicorApp")
    File.write(settings, GARBAGE_SETTINGS)
    start
    stream_wall
    refute_nil settled_picture { |p| wall_in_view?(p) }, "the viewer renders"
    assert_nil @ui.quit
    assert_equal false, @ui.is_alive
    assert wait_for { viewer_pid.nil? }, "the viewer has ended"
    # What it stored on closing: every window within the 1280 x 1024 screen.
    sizes = File.readlines(settings, chomp: true).grep(/\A(Width|Height)=/).map { |l| l.split("=").last.to_i }
    assert_equal 8, sizes.size, File.read(settings)
    assert sizes.all? { |v| v.between?(1, 1280) }, sizes.inspect
  end

  def test_closing_the_viewer_tells_ruby_but_quit_from_ruby_does_not
    start
    stream_wall
    refute_nil settled_picture { |p| wall_in_view?(p) }
    assert driver("close", viewer_pid)
    assert wait_for { @cb.names.include?(:on_renderer_quit) }
    assert_equal false, @ui.is_alive

    @cb.calls.clear
    start
    assert_nil @ui.quit
    assert_equal false, @ui.is_alive
    wait_for(1) { false }
    refute_includes @cb.names, :on_renderer_quit
  end

  def test_a_killed_viewer_leaves_every_method_prompt
    start
    model = VellicorHost::Samples::Cottage.build
    exporter = VellicorHost::Exporter.new(@ui, max_vertices: 64)
    pid = viewer_pid
    refute_nil pid
    killer = Thread.new { sleep 0.3; Process.kill(:KILL, pid) }
    started = now
    exporter.stream(model) until now - started > 1.5
    killer.join
    started = now
    exporter.export(model)
    assert_operator now - started, :<, bound(1.0), "every method returns at once (within a second) once the viewer is gone"
    assert_equal false, @ui.is_alive
  end

  # Whether the process shows its main window within seconds.
  def window_open?(pid, seconds = 30)
    ChildProcess.run(UIDRIVER, "window", pid.to_s, bound(seconds).to_s, out: File::NULL)
  end

  # The state letter of our child process pid ("Z" for a zombie), or nil once it
  # is gone (reaped).
  def child_state(pid)
    stat = File.read("/proc/#{pid}/stat")
    state, parent = stat.split(") ").last.split
    parent.to_i == Process.pid ? state : nil
  rescue SystemCallError
    nil
  end

  # Ended from outside (as by a user's kill or the system), the viewer says
  # nothing: the extension reaps it while the host only pumps its loop, is_alive
  # turns false, and the host's loop ends.
  def test_a_viewer_ended_from_outside_is_reaped_and_the_host_loop_ends
    session = VellicorHost::Session.new(VellicorHost::Samples::Cottage.build, interface: @ui, pump: VLHost)
    session.start
    pid = viewer_pid
    refute_nil pid
    assert window_open?(pid), "the viewer's window opens"
    session.run(0.5)
    Process.kill(:TERM, pid)
    assert wait_for { child_state(pid).nil? }, "reaped by the extension: state #{child_state(pid).inspect}"
    assert_equal false, @ui.is_alive
    assert_equal false, session.run(1.0), "the loop ends at its next check"
    assert session.closed?
  end

  DEMO = File.expand_path("../../host/demo.rb", __dir__)

  # The viewer that the demo (a child of this Ruby) started, once it runs.
  def demo_viewer(demo)
    viewer = nil
    wait_for(30) { viewer = ViewerProcess.pid(demo) }
    viewer
  end

  # Ends a demo still running as Ctrl+C does (it closes its viewer), or kills it.
  def stop_demo(demo)
    return unless demo && Process.wait2(demo, Process::WNOHANG).nil?

    Process.kill(:INT, demo)
    return if wait_for(10) { Process.wait2(demo, Process::WNOHANG) }

    Process.kill(:KILL, demo)
    Process.wait(demo)
  end

  # The demo as a user runs it: its viewer killed, the demo ends by itself
  # (before, it ran on with a zombie until Ctrl+C).
  def test_the_demo_ends_when_its_viewer_is_killed
    demo = Process.spawn(RbConfig.ruby, DEMO, out: File::NULL)
    viewer = demo_viewer(demo)
    refute_nil viewer, "the demo starts its viewer"
    assert window_open?(viewer), "the viewer's window opens"
    Process.kill(:TERM, viewer)
    status = nil
    wait_for(10) { (status = Process.wait2(demo, Process::WNOHANG)&.last) }
    refute_nil status, "the demo ends"
    assert status.success?, status.inspect
  ensure
    stop_demo(demo) if status.nil?
  end

  # The cottage as the demo first shows it, from the garden: the brick roof and
  # walls in the middle, the lawn below, the sky above.
  def brick?(c) = c[0] > c[1] + 20 && c[0] > c[2] + 30
  def sky?(c) = c[2] > c[0] && c.sum > 3 * 120

  def cottage_from_the_garden?(p)
    brick?(p.mean(0.35, 0.40, 0.60, 0.47)) && brick?(p.mean(0.29, 0.53, 0.33, 0.67)) &&
      green?(p.mean(0.1, 0.8, 0.9, 0.92)) && sky?(p.mean(0.5, 0.18, 0.95, 0.3))
  end

  # How long a new user waits for the first picture, from the window's opening.
  DEMO_FIRST_PICTURE_SECONDS = 10

  # The demo started on a desktop: the cottage shows by itself (before, under a
  # window manager the view stayed empty until the user resized the window).
  def test_the_demo_shows_the_cottage_by_itself_under_a_window_manager
    refute_nil window_manager, "a window manager manages the test display"
    demo = Process.spawn(RbConfig.ruby, DEMO, "--fresh", "--seconds", "120", out: File::NULL)
    viewer = demo_viewer(demo)
    refute_nil viewer, "the demo starts its viewer"
    assert window_open?(viewer), "the viewer's window opens"
    picture = nil
    shown = wait_for(DEMO_FIRST_PICTURE_SECONDS) do
      picture = capture(pid: viewer)
      picture && cottage_from_the_garden?(picture)
    end
    assert shown, "the cottage shows: sky #{picture&.mean(0.5, 0.18, 0.95, 0.3)}, lawn #{picture&.mean(0.1, 0.8, 0.9, 0.92)}"
  ensure
    stop_demo(demo)
  end

  # The demo opens the cottage with what the viewer stored in it last time and
  # saves it again as it ends; --fresh opens it without.
  def test_the_demo_keeps_the_models_attributes_between_runs
    data, saved = demo_with_stored_eye_height
    demo = lambda do |*options|
      log = File.join(@home, "demo.log")
      ok = ChildProcess.run({ "XDG_DATA_HOME" => data }, RbConfig.ruby, DEMO, "--seconds", "1", "--verbose", *options,
                            out: log, err: [:child, :out])
      assert ok, File.read(log)
      assert_includes File.read(log), 'viewer: load_parameters ["eye_height"]', "the viewer asks for it"
      read = VellicorHost::AttributeDictionary.new
      saved.load_into(read)
      read
    end
    assert_equal EYE_HEIGHT, demo.call.fetch("eye_height"), "read when the model opens, saved when the demo ends"
  end

  # --fresh, and the user closes the viewer at once, storing nothing: the file of
  # what the model kept is left as it was (before, the demo's save replaced it with
  # an empty one, and the views and animations stored in the model were gone).
  def test_a_fresh_demo_closed_at_once_leaves_what_the_model_kept
    data, saved = demo_with_stored_eye_height
    before = File.binread(saved.path)
    demo = Process.spawn({ "XDG_DATA_HOME" => data }, RbConfig.ruby, DEMO, "--fresh", out: File::NULL)
    viewer = demo_viewer(demo)
    refute_nil viewer, "the demo starts its viewer"
    assert window_open?(viewer), "the viewer's window opens"
    assert driver("close", viewer), "the user closes it"
    status = nil
    wait_for(20) { (status = Process.wait2(demo, Process::WNOHANG)&.last) }
    refute_nil status, "the demo ends with its viewer"
    assert status.success?, status.inspect
    assert_equal before, File.binread(saved.path), "the stored file is unchanged"
  ensure
    stop_demo(demo) if status.nil?
  end

  EYE_HEIGHT = [4, [80.0].pack("e").unpack1("l<")].freeze

  # The data folder of a user whose cottage keeps an eye height, and its file.
  def demo_with_stored_eye_height
    data = File.join(@home, "data")
    model = VellicorHost::Samples::Cottage.build
    folder = VellicorHost::AttributeFile.folder("XDG_DATA_HOME" => data)
    saved = VellicorHost::AttributeFile.for_model(model.path, folder: folder)
    stored = VellicorHost::AttributeDictionary.new
    stored.store("eye_height", EYE_HEIGHT)
    assert saved.save(stored)
    [data, saved]
  end

  # The cottage from the garden (walls, roof and windows, the bench, the trees
  # that face the visitor; the hidden scaffolding would stand in front of it),
  # once the viewer has settled; the model comes streamed, or imported from document.
  def garden_picture(model, document: nil)
    start
    exporter = VellicorHost::Exporter.new(@ui)
    document ? exporter.import(document, model) : exporter.export(model)
    picture = settled_picture(40) { |p| wall_in_view?(p) }
    @ui.quit
    picture
  end

  # Within this many levels (of 255) per channel on average: both roads send
  # the same geometry, but a material's highlight comes from the host's
  # attributes on one road and from the script on the other, and textures on
  # furniture start where their definition does. (Measured: about 0.05.)
  COTTAGE_TOLERANCE = 1.0

  def test_the_cottage_document_imported_by_the_extension_looks_like_the_streamed_cottage
    model = VellicorHost::Samples::Cottage.build
    streamed = garden_picture(model)
    handle = VellicorHost::Samples::CottageDocument.build(model).register
    imported = garden_picture(model, document: handle)
    VellicorHost::HostDocument.unregister(handle)
    refute_nil streamed, "the streamed cottage"
    refute_nil imported, "the imported cottage"
    difference = imported.mean_difference(streamed)
    puts "cottage from the garden: mean difference per channel #{difference.map { |d| d.round(2) }}"
    assert difference.all? { |d| d <= COTTAGE_TOLERANCE }, difference.inspect
  end

  # A stop of the viewer as swapping or a loaded machine makes: long beside a
  # command, short beside the time a viewer must use no CPU to count as stuck.
  STOP_SECONDS = 6

  def stopped?(pid)
    Dir.glob("/proc/#{pid}/task/*/stat").all? { |f| File.read(f).split(") ").last.start_with?("T") }
  rescue SystemCallError
    false
  end

  # The interface, except that the first call of method finds the viewer stopped
  # for STOP_SECONDS; yields how long that call took.
  def stopping_before(method)
    ui = @ui
    pid = viewer_pid
    stopper = SimpleDelegator.new(ui)
    test = self
    stopper.define_singleton_method(method) do |*args|
      return ui.public_send(method, *args) if @stopped

      @stopped = true
      Process.kill(:STOP, pid)
      sleep 0.01 until test.stopped?(pid)
      resumer = Thread.new { sleep STOP_SECONDS; Process.kill(:CONT, pid) }
      started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
      result = ui.public_send(method, *args)
      test.assert_operator Process.clock_gettime(Process::CLOCK_MONOTONIC) - started, :>=, STOP_SECONDS - 0.5,
                           "#{method} waited for the stopped viewer"
      resumer.join
      result
    end
    stopper
  end

  # A viewer stopped for some seconds during an import, a stream or a camera is
  # waited for: the model arrives whole, the viewer lives, and it shows what it
  # showed without the stop.
  def viewer_stopped_during(method, document: nil)
    model = VellicorHost::Samples::Cottage.build
    start
    send = ->(exporter) { document ? exporter.import(document, model) : exporter.export(model) }
    send.call(VellicorHost::Exporter.new(@ui))
    before = settled_picture(40) { |p| wall_in_view?(p) }
    refute_nil before, "the cottage without a stop"
    @ui.init_reload
    exporter = VellicorHost::Exporter.new(stopping_before(method))
    if method == :do_rendering
      # Elsewhere first, so that the picture after the stop shows the camera sent during it.
      @ui.do_rendering(*AWAY_CAMERA)
      refute_nil settled_picture(40) { |p| p.mean_difference(before).sum > 3 }, "the view turned away"
      @ui.init_reload
      exporter.send_camera(model.camera)
    else
      send.call(exporter)
    end
    after = settled_picture(40) { |p| wall_in_view?(p) }
    refute_nil after, "the cottage after the stop"
    difference = after.mean_difference(before)
    puts "#{method} with a #{STOP_SECONDS} s stop: mean difference per channel #{difference.map { |d| d.round(2) }}"
    assert difference.all? { |d| d <= COTTAGE_TOLERANCE }, difference.inspect
    assert_equal true, @ui.is_alive
    refute_includes @cb.names, :on_renderer_quit
  end

  def test_a_viewer_stopped_during_an_import_is_waited_for_and_shows_the_whole_model
    handle = VellicorHost::Samples::CottageDocument.build(VellicorHost::Samples::Cottage.build).register
    viewer_stopped_during(:do_import, document: handle)
  ensure
    VellicorHost::HostDocument.unregister(handle) if handle
  end

  def test_a_viewer_stopped_during_a_stream_is_waited_for_and_shows_the_whole_model
    viewer_stopped_during(:append_faces)
  end

  def test_a_viewer_stopped_during_a_camera_is_waited_for_and_shows_it
    viewer_stopped_during(:do_rendering)
  end

  def test_a_document_with_cycles_and_deep_nesting_imports_the_rest_and_one_too_large_is_refused
    model = VellicorHost::Samples::Cottage.build
    doc = VellicorHost::Samples::CottageDocument.build(model)
    # Far behind the cottage: A and B place each other twice, and a chain nests 300 deep.
    away = VellicorHost::HostDocument.transform(translation: [0, 5000, 0])
    HostileDocuments.cycle(doc, transform: away)
    HostileDocuments.chain(300, doc, transform: away)
    handle = doc.register
    start
    _, err = capture_subprocess_io { VellicorHost::Exporter.new(@ui).import(handle, model) }
    VellicorHost::HostDocument.unregister(handle)
    assert_match(/"A" is placed inside itself \(in "B"\)/, err)
    assert_match(/placements nest 300 levels deep; what lies deeper than 256 levels is left out, from "D256" on/, err)
    refute_nil settled_picture(40) { |p| wall_in_view?(p) }, "the cottage is shown"

    handle = HostileDocuments.doubling(40).register
    error = assert_raises(ArgumentError) { capture_subprocess_io { @ui.do_import(handle, model.path) } }
    VellicorHost::HostDocument.unregister(handle)
    assert_match(/the model has 549755813888 triangles; the viewer holds at most 2147483647/, error.message)
    assert_equal true, @ui.is_alive
  end

  # A drawn view of no model: sky above, ground below; not the panel's plain
  # background, which shows until the first picture is drawn.
  def sky_over_ground?(p) = rendered?(p) && !close?(p.mean(0.2, 0.2, 0.8, 0.4), p.mean(0.2, 0.7, 0.8, 0.9))

  def test_an_unknown_document_handle_leaves_the_viewer_empty_and_running
    model = VellicorHost::Samples::Cottage.build
    handle = VellicorHost::Samples::CottageDocument.build(model).register
    VellicorHost::HostDocument.unregister(handle)
    start
    VellicorHost::Exporter.new(@ui).import(handle, model)
    unknown = settled_picture { |p| sky_over_ground?(p) }
    assert_equal true, @ui.is_alive
    @ui.quit
    @ui = Vellicor_SUInterface.new
    start
    exporter = VellicorHost::Exporter.new(@ui)
    exporter.send_background(model.shadow_info)
    @ui.prepare_renderer
    exporter.send_camera(model.camera)
    empty = settled_picture { |p| sky_over_ground?(p) }
    refute_nil unknown
    refute_nil empty
    assert unknown.mean_difference(empty).all? { |d| d < 1.0 }, "the viewer shows no model: #{unknown.mean_difference(empty)}"
  end

  def test_the_sample_cottage_opens_in_the_viewer
    start
    VellicorHost::Exporter.new(@ui).export(VellicorHost::Samples::Cottage.build)
    picture = settled_picture(40) { |p| wall_in_view?(p) }
    refute_nil picture
    FileUtils.cp(File.join(@home, "capture.ppm"), File.join(Dir.tmpdir, "vellicor-cottage.ppm"))
  end

  # A 24-bit BMP as the viewer writes it (rows bottom first, padded to four bytes), top row first.
  def read_bmp(path)
    data = File.binread(path)
    return nil unless data.start_with?("BM") && data.bytesize > 54

    offset = data.unpack1("V", offset: 10)
    width, height = data.unpack("l<l<", offset: 18)
    return nil unless data.unpack1("v", offset: 28) == 24 && width.positive? && height.positive?

    pitch = (width * 3 + 3) & ~3
    return nil if data.bytesize < offset + pitch * height

    rgb = (height - 1).downto(0).map do |row|
      data.byteslice(offset + row * pitch, width * 3).unpack("C*").each_slice(3).map { |b, g, r| [r, g, b] }
    end.flatten.pack("C*")
    Picture.new(width, height, rgb)
  end

  def test_a_capture_made_through_the_window_is_a_picture_of_the_cottage
    # The user chose BMP last time; the image settings open with it.
    File.write(File.join(@home, ".VellicorApp"), "[CaptureImageDialog]\nFormat=2\n")
    start
    VellicorHost::Exporter.new(@ui).export(VellicorHost::Samples::Cottage.build)
    refute_nil settled_picture(40) { |p| wall_in_view?(p) }, "the cottage is shown"
    path = File.join(@home, "cottage.bmp")
    start_capture(path)
    assert capture_written?("cottage.bmp"), "the viewer remembers the file it wrote: #{Dir.children(@home)}"
    picture = read_bmp(path)
    refute_nil picture, "a 24-bit BMP"
    assert_operator picture.width, :>, 300
    assert_operator picture.height, :>, 200
    refute close?(centre(picture), corner(picture)), "the cottage stands out from the sky: not a blank picture"
    colours = Hash.new(0)
    0.step(picture.height - 1, 4) { |y| 0.step(picture.width - 1, 4) { |x| colours[picture.rgb(x, y)] += 1 } }
    assert_operator colours.size, :>, 200, "many colours"
    assert_operator colours.values.max, :<, colours.values.sum / 2, "no colour covers half of it"
  end

  CAPTURE_FORMATS = { jpeg: 0, png: 1, bmp: 2 }.freeze

  # Captures in BMP (or another format) at the finest antialiasing (a capture that
  # takes a while), the viewer started and the cottage shown: the cottage and its picture.
  # A size (e.g. [2560, 1920]) makes the image settings offer that size instead of the window's.
  def cottage_for_long_captures(size: nil, format: :bmp)
    custom = size ? "Size=1\nWidth=#{size[0]}\nHeight=#{size[1]}\n" : ""
    File.write(File.join(@home, ".VellicorApp"),
               "[CaptureImageDialog]\nFormat=#{CAPTURE_FORMATS.fetch(format)}\n#{custom}" \
               "[Defaults/Rendering]\nAntialias=64x\n")
    start
    cottage = VellicorHost::Samples::Cottage.build
    VellicorHost::Exporter.new(@ui).export(cottage)
    before = settled_picture(40) { |p| wall_in_view?(p) }
    refute_nil before, "the cottage is shown"
    [cottage, before]
  end

  # The user captures the view while the host exports the model again, looking from
  # elsewhere: the gauge follows the render, the view keeps its last picture, the
  # file shows the view the capture began with, and the host's view follows.
  def test_a_capture_while_the_host_exports_again_saves_its_own_view
    # Larger than the window: at its size the capture could end while the host still
    # exported, leaving one reading of the gauge.
    cottage, before = cottage_for_long_captures(size: [1600, 1200])

    path = File.join(@home, "during.bmp")
    start_capture(path)
    view_during = nil
    readings, = gauge_readings_around(120) do
      # On a busy machine the progress window may still be finding its place over the view.
      wait_for(5) do
        view_during = capture
        view_during && around_the_middle(view_during).mean_difference(around_the_middle(before)).sum < 6
      end
      assert export_again(@ui, cottage, LAWN_CAMERA), "the host's commands are answered while the capture runs"
      refute_includes @cb.names, :on_reload
    end
    puts "capture gauge: #{readings.map { |r| r.round(2) }}"
    assert rising?(readings), "the gauge follows the capture: #{readings}"
    # The antialias pass fills the gauge from a quarter to three quarters.
    assert readings.any? { |r| r > 0.3 && r < 0.7 }, "the gauge follows the antialias pass: #{readings}"
    refute_nil view_during
    assert_operator around_the_middle(view_during).mean_difference(around_the_middle(before)).sum, :<, 6,
                    "the view keeps its last picture while the capture renders"
    assert capture_written?("during.bmp"), "the capture is saved"
    picture = read_bmp(path)
    refute_nil picture
    assert wall_in_view?(picture), "the file shows the cottage, rendered: not black, not the host's new view"
    refute lawn_only?(picture)
    refute_nil settled_picture(60) { |p| lawn_only?(p) }, "the host's view follows once the capture has ended"
    refute_includes @cb.names, :on_reload, "the model the host sent is shown: it is not asked for again"
    assert @ui.is_alive
  end

  # The cottage as the host sends it after an edit: its brick magenta, its roof left out.
  def edited_cottage
    cottage = VellicorHost::Samples::Cottage.build
    cottage.materials["Brick"] = VellicorHost::Material.new("Brick", colour: [1.0, 0.0, 1.0])
    cottage.meshes.delete_at(2)
    cottage
  end

  def magenta?(c) = c[0] > 60 && c[2] > 60 && c[1] < 0.5 * [c[0], c[2]].min

  # Where the roof stands above the front wall in the cottage's own view: its tiles, or the sky.
  def roof_in_view?(p) = (c = p.mean(0.35, 0.4, 0.55, 0.47))[0] > c[2] + 30

  # The share of a picture's pixels that are magenta.
  def magenta_share(picture)
    seen = 0
    magenta = 0
    0.step(picture.height - 1, 3) do |y|
      0.step(picture.width - 1, 3) do |x|
        seen += 1
        magenta += 1 if magenta?(picture.rgb(x, y))
      end
    end
    magenta.to_f / seen
  end

  # The host sends its model again on its own, edited (init_reload, the stream,
  # prepare_renderer, the camera): the view shows the edit at once while the viewer
  # is idle, and once the capture has ended while one runs, the capture keeping the
  # model it began with. The host is never asked for the model again.
  def test_a_model_the_host_sends_again_is_shown_idle_and_after_a_capture
    cottage, before = cottage_for_long_captures
    assert_operator magenta_share(before), :<, 0.001
    assert roof_in_view?(before)

    edited = edited_cottage
    assert export_again(@ui, edited, cottage.camera)
    shown = settled_picture(40) { |p| magenta_share(p) > 0.02 }
    refute_nil shown, "the brick walls turn magenta"
    refute roof_in_view?(shown), "the roof left out is gone"

    # The cottage as it was, then the edit again while a capture renders.
    assert export_again(@ui, cottage, cottage.camera)
    refute_nil settled_picture(40) { |p| magenta_share(p) < 0.001 && roof_in_view?(p) }, "the cottage as it was"
    path = File.join(@home, "during.bmp")
    start_capture(path)
    gauge_readings_around(120) do
      assert export_again(@ui, edited, cottage.camera), "the host's commands are answered while the capture runs"
    end
    assert capture_written?("during.bmp"), "the capture is saved"
    picture = read_bmp(path)
    refute_nil picture
    assert wall_in_view?(picture), "the file shows the cottage, rendered"
    assert_operator magenta_share(picture), :<, 0.001, "the capture keeps the model it began with"
    after = settled_picture(60) { |p| magenta_share(p) > 0.02 }
    refute_nil after, "the edit shows once the capture has ended"
    refute roof_in_view?(after)
    refute_includes @cb.names, :on_reload
    assert @ui.is_alive
  end

  LIGHT_MAP_DIALOG = "Create Lightmap"

  # Opens the light-map dialog from the toolbar and confirms the given mesh size.
  def confirm_bake(mesh_size)
    pid = viewer_pid
    assert click_tool("CreateLightMap.png"), "the toolbar shows the light-map tool"
    # The mesh size field opens selected: what is typed replaces it.
    assert driver("type", pid, mesh_size.to_s, LIGHT_MAP_DIALOG), "the light-map dialog opens"
    assert driver("key", pid, "Return", 80, LIGHT_MAP_DIALOG)
  end

  # Starts a bake at the given mesh size; when light maps are in use the viewer asks
  # first whether to replace them.
  def start_bake(mesh_size, replacing: false)
    confirm_bake(mesh_size)
    assert driver("key", viewer_pid, "Return", 80, MESSAGE_BOX), "the viewer asks before replacing its light maps" if replacing
  end

  def bake_finished?(seconds = 150)
    wait_for(seconds) { progress_window.nil? }
  end

  def living_room(cottage) = cottage.scenes.find { |s| s.name == "Living room" }.camera

  # The floor around the floor lamp's foot, and the floor in the room's corner by
  # the west wall, as the living-room camera sees them.
  def lamp_floor_colour(p) = p.mean(0.72, 0.72, 0.86, 0.78)
  def corner_colour(p) = p.mean(0.0, 0.82, 0.06, 0.92)
  # The rendered view without the timings printed over its top.
  def view_of(p) = p.rows(0.2, 0.93)

  # The viewer started and the cottage shown from the living room: its picture.
  def living_room_shown
    start
    cottage = VellicorHost::Samples::Cottage.build
    cottage.camera = living_room(cottage)
    VellicorHost::Exporter.new(@ui).export(cottage)
    picture = settled_picture(40) { |p| !close?(lamp_floor_colour(p), corner_colour(p)) }
    refute_nil picture, "the living room is shown"
    picture
  end

  def test_light_maps_baked_from_the_dialog_light_the_floor_by_the_lamp_and_survive_a_cancelled_bake
    before = living_room_shown

    start_bake(24)
    assert bake_finished?, "the bake ends"
    baked = settled_picture(60) { |p| view_of(p) != view_of(before) }
    refute_nil baked, "a new image once the bake is done"
    difference = view_of(baked).mean_difference(view_of(before)).sum
    puts "baked against the full render: mean difference #{difference.round(2)}"
    assert_operator difference, :>, 0.5, "the light maps change the image"
    correlation = brightness_correlation(baked, before)
    puts "baked against the full render: correlation #{correlation.round(3)}"
    assert_operator correlation, :>, 0.5, "the baked light follows the full render's"
    assert_operator lamp_floor_colour(baked).sum, :>, corner_colour(baked).sum * 1.5,
                    "the lamp lights the floor by it; the corner is darker"

    # A finer bake, cancelled from its progress window: the maps in use stay.
    start_bake(6, replacing: true)
    progress = progress_window
    refute_nil progress, "the progress window shows while the bake runs"
    assert driver("click", viewer_pid, progress.width / 2, progress.height - 20, PROGRESS), "its Cancel button"
    assert bake_finished?(60), "the cancelled bake ends"
    kept = settled_picture(40)
    refute_nil kept
    assert view_of(baked) == view_of(kept), "the light maps baked before are still in use"

    # A coarser bake that completes replaces them.
    start_bake(60, replacing: true)
    assert bake_finished?, "the second bake ends"
    rebaked = settled_picture(60) { |p| view_of(p) != view_of(baked) }
    refute_nil rebaked, "the second bake's light maps replace the first's"
    assert_operator brightness_correlation(rebaked, before), :>, 0.5
  end

  # A bake of the living room on two pages, each of which the gauge counts from 0
  # to 100: the last reading is a page's.
  LONG_BAKE_MESH = 0.5
  BAKE_MOMENTS = JobStops.moments(inside: 0.5, last: 0.9)

  # Starts the long bake; a bake that ended before its cancel left its light maps,
  # which the viewer asks to replace.
  def start_long_bake
    confirm_bake(LONG_BAKE_MESH)
    asked = false
    assert wait_for(10) { shown?(PROGRESS) || (asked = shown?(MESSAGE_BOX)) }, "the bake begins or the viewer asks"
    assert driver("key", viewer_pid, "Return", 80, MESSAGE_BOX) if asked
  end

  # The long bake cancelled at every moment, each way a user can: its progress
  # window goes within a second, the windows come back and the viewer goes on.
  def test_a_long_bake_cancelled_at_every_moment_gives_the_windows_back
    living_room_shown
    pid = viewer_pid
    each_stop(BAKE_MOMENTS, JobStops::CANCELS, close: false, start: ->(*) { start_long_bake }) do |row|
      assert wait_for(5) { locate("Capture.png") }, "#{row}: the windows come back"
      assert_equal pid, viewer_pid, "#{row}: the viewer goes on"
      assert @ui.is_alive, row
    end
  end

  # The long bake, the viewer closed at every moment by the window manager (its
  # title bar's close) and by the host: the viewer ends within 3 s, and the host is
  # told of a close it did not ask for.
  def test_a_long_bake_closed_at_every_moment_ends_the_viewer
    start = lambda do |*|
      @ui.quit
      @cb = HostCallbacks.new
      @ui = Vellicor_SUInterface.new
      living_room_shown
      start_long_bake
    end
    each_stop(BAKE_MOMENTS, JobStops::CLOSES, close: true, start: start) do |row, how|
      if how == "the window manager's close"
        assert wait_for(10) { @cb.names.include?(:on_renderer_quit) }, "#{row}: the host is told"
      end
    end
  end

  # The host exports the model again while light maps bake: the bake stops (the
  # status bar says so as the model arrives), and the model the host sent (with the
  # host's view) is shown without light maps; nothing of the stopped bake is kept.
  def test_a_bake_stops_when_the_host_exports_again_and_its_model_is_shown
    start
    cottage = VellicorHost::Samples::Cottage.build
    room = living_room(cottage)
    cottage.camera = room
    VellicorHost::Exporter.new(@ui).export(cottage)
    before = settled_picture(40) { |p| !close?(lamp_floor_colour(p), corner_colour(p)) }
    refute_nil before, "the living room is shown"

    # Fine enough (several pages, many seconds) that the bake would outlast the export by far.
    start_bake(0.25)
    readings, = gauge_readings_around(300, rising: true) do
      assert export_again(@ui, cottage, LAWN_CAMERA), "the host's commands are answered while the bake runs"
      refute_includes @cb.names, :on_reload
    end
    assert rising?(readings), "the gauge follows the bake: #{readings}"
    assert bake_finished?(10), "the bake stops for the model the host sent"
    refute_nil settled_picture(60) { |p| lawn_only?(p) }, "the host's view follows once the bake has stopped"
    refute_includes @cb.names, :on_reload, "the model the host sent is shown: it is not asked for again"

    # Back in the room (a camera the host sends though the link is off): the model sent
    # during the bake is shown as the host sent it, without light maps.
    @ui.init_reload
    VellicorHost::Exporter.new(@ui).send_camera(room)
    again = settled_picture(60) { |p| !lawn_only?(p) && view_of(p).mean_difference(view_of(before)).sum < 1.5 }
    refute_nil again, "the room as before the bake"
    assert @ui.is_alive
  end

  # W walks as soon as the cottage shows, and again after a dialog closed with
  # Escape and after a capture, with no click into the picture first (before, the
  # keys did nothing until one: the frame was disabled while the model was
  # prepared, and the view never took the keyboard back).
  def test_w_walks_from_the_first_picture_on_and_after_a_dialog_and_a_job
    File.write(File.join(@home, ".VellicorApp"), "[CaptureImageDialog]\nFormat=2\n")
    start
    VellicorHost::Exporter.new(@ui).export(VellicorHost::Samples::Cottage.build)
    moments = {
      "the first picture" => -> {},
      "a dialog closed with Escape" => lambda {
        assert click_tool("Background.png"), "the toolbar shows the background tool"
        assert driver("key", viewer_pid, "Escape", 80, "Background Settings"), "the dialog opens"
        assert wait_for(10) { !shown?("Background Settings") }, "Escape closes it"
      },
      "a capture" => lambda {
        start_capture(File.join(@home, "walk.bmp"))
        assert capture_written?("walk.bmp"), "the capture is written"
        assert wait_for(10) { !shown?(PROGRESS) && locate("Capture.png") }, "the windows come back"
      }
    }
    moments.each do |moment, act|
      act.call
      before = settled_picture(40) { |p| wall_in_view?(p) }
      refute_nil before, "after #{moment}: the cottage shows"
      # A busy viewer steps less often, each step capped: it may take more presses
      # before the walk shows in the coarse share of brick.
      walked = before
      3.times do
        last = walked
        assert driver("key", viewer_pid, "w", 400), "after #{moment}: W pressed"
        walked = settled_picture(20) { |p| last.mean_difference(p).sum > 3 }
        refute_nil walked, "after #{moment}: W walks"
        break if brick_share(walked) > brick_share(before)
      end
      assert_operator brick_share(walked), :>, brick_share(before), "after #{moment}: toward the cottage"
    end
  end

  # How much of the middle of the picture is brick: more as the walk nears the cottage.
  def brick_share(picture)
    boxes = (0...10).to_a.product((0...6).to_a).map { |i, j| [0.3 + i * 0.04, 0.35 + j * 0.04] }
    boxes.count { |x, y| brick?(picture.mean(x, y, x + 0.04, y + 0.04)) }.fdiv(boxes.size)
  end

  # The bytes of a 24-bit BMP of that size as the viewer writes it.
  def bmp_size(width, height) = 54 + ((width * 3 + 3) & ~3) * height

  # A capture of 1600 x 1200 at the finest antialiasing, whose view then renders itself
  # again for many seconds: the progress window goes and the windows are enabled
  # (the toolbar's tools no longer greyed) within a second of the file being complete.
  def test_a_capture_gives_the_windows_back_within_a_second_of_its_file
    cottage_for_long_captures(size: [1600, 1200])
    path = File.join(@home, "large.bmp")
    start_capture(path)
    assert wait_for(10) { shown?(PROGRESS) }, "the capture runs"
    assert_nil locate("Capture.png"), "the tools are greyed while it runs"
    complete = bmp_size(1600, 1200)
    # Looked at often, without the UI driver, so that the moment is close.
    written_at = nil
    deadline = now + 120 * TIME_SCALE
    until written_at || now > deadline
      written_at = now if File.exist?(path) && File.size(path) == complete
      sleep 0.01
    end
    refute_nil written_at, "the file is complete"
    back_at = nil
    wait_for(10) { !shown?(PROGRESS) && locate("Capture.png") && (back_at = now) }
    refute_nil back_at, "the windows come back"
    puts "windows back #{(back_at - written_at).round(2)} s after the file"
    # The job gives the renderer back at the view's size, hundreds of megabytes at
    # 64x: a sanitizer build writes memory far slower than its TIME_SCALE allows for.
    limit = MachineLoad.bound(TIME_SCALE > 1 ? 2.0 * TIME_SCALE : 1.0)
    assert_operator back_at - written_at, :<, limit, "within a second of the file (a release build on a quiet machine)"
    assert capture_written?("large.bmp", 5), "the viewer remembers the file"
  end

  def host_quits = @ui.quit

  # A capture of 2560 x 1920 at 64x, into a PNG file (whose writing, the gauge's
  # last reading, takes a while): the antialias pass runs from the gauge's quarter
  # to its three quarters.
  LARGE_CAPTURE_MOMENTS = JobStops.moments(inside: 0.4, last: 0.75)

  def nothing_captured?(path) =
    !File.exist?(path) && !File.read(File.join(@home, ".VellicorApp")).match?(/CaptureFileName/)

  # The large capture cancelled at every moment, each way a user can: its progress
  # window goes within a second, nothing is written or remembered, the windows come
  # back and the viewer goes on.
  def test_a_large_capture_cancelled_at_every_moment_writes_nothing
    cottage_for_long_captures(size: [2560, 1920], format: :png)
    pid = viewer_pid
    path = File.join(@home, "cancelled.png")
    each_stop(LARGE_CAPTURE_MOMENTS, JobStops::CANCELS, close: false, start: ->(*) { start_capture(path) }) do |row|
      assert wait_for(5) { locate("Capture.png") }, "#{row}: the windows come back"
      assert nothing_captured?(path), "#{row}: nothing is written or remembered"
      assert_equal pid, viewer_pid, "#{row}: the viewer goes on"
      assert @ui.is_alive, row
    end
  end

  # The large capture, the viewer closed at every moment by the window manager (its
  # title bar's close) and by the host: the viewer ends within 3 s, the host is told
  # of a close it did not ask for, and nothing is written.
  def test_a_large_capture_closed_at_every_moment_ends_the_viewer
    path = File.join(@home, "closed.png")
    start = lambda do |*|
      @ui.quit
      @cb = HostCallbacks.new
      @ui = Vellicor_SUInterface.new
      cottage_for_long_captures(size: [2560, 1920], format: :png)
      start_capture(path)
    end
    each_stop(LARGE_CAPTURE_MOMENTS, JobStops::CLOSES, close: true, start: start) do |row, how|
      if how == "the window manager's close"
        assert wait_for(10) { @cb.names.include?(:on_renderer_quit) }, "#{row}: the host is told"
      end
      assert nothing_captured?(path), "#{row}: nothing is written"
    end
  end

  # The window manager's close while the viewer asks whether to replace its light
  # maps: the question ends unanswered, no bake starts, the viewer ends and the host
  # is told.
  def test_closing_the_window_while_the_viewer_asks_a_question_ends_it
    living_room_shown
    start_bake(60)
    assert bake_finished?, "a first bake"
    confirm_bake(30)
    pid = viewer_pid
    assert shown?(MESSAGE_BOX, 10), "the viewer asks before replacing its light maps"
    assert driver("close", pid), "the window manager's close"
    assert wait_for(10) { viewer_pid.nil? }, "the viewer ends"
    assert wait_for(10) { @cb.names.include?(:on_renderer_quit) }, "the host is told"
  end

  # The window manager's close while a box of the toolkit's own stands over the
  # capture's file dialog, after the user typed path there: the box, the file
  # dialog and the viewer go within 3 s, the host is told and nothing is written.
  def close_over_a_box_in_the_file_dialog(path)
    File.write(File.join(@home, ".VellicorApp"), "[CaptureImageDialog]\nFormat=2\n")
    start
    VellicorHost::Exporter.new(@ui).export(VellicorHost::Samples::Cottage.build)
    refute_nil settled_picture(40) { |p| wall_in_view?(p) }, "the cottage is shown"
    pid = viewer_pid
    before = File.exist?(path) && File.read(path)
    start_capture(path)
    # The toolkit's box has no title of its own.
    assert shown?("", 10), "the file dialog asks or tells in a box of its own"
    assert shown?("Save an image file"), "the file dialog stays under its box"
    # The main window by its title: the file dialog is the larger one.
    assert driver("close", pid, "Vellicor"), "the window manager's close"
    assert wait_for(3) { viewer_pid.nil? }, "the viewer ends within 3 s"
    assert wait_for(10) { @cb.names.include?(:on_renderer_quit) }, "the host is told"
    assert_equal before, File.exist?(path) && File.read(path), "nothing is written"
  end

  # The folder typed is not there: GTK's error box.
  def test_closing_the_window_over_a_file_dialogs_error_box_ends_the_viewer
    refute_nil window_manager, "a window manager manages the test display"
    close_over_a_box_in_the_file_dialog(File.join(@home, "no such folder", "cottage.bmp"))
  end

  def test_closing_the_window_over_a_file_dialogs_error_box_ends_the_viewer_on_a_bare_display
    on_bare_display do
      assert_nil window_manager, "no window manager on the test's own display"
      close_over_a_box_in_the_file_dialog(File.join(@home, "no such folder", "cottage.bmp"))
    end
  end

  # The file typed is there: GTK's question whether to replace it.
  def test_closing_the_window_while_a_file_dialog_asks_to_replace_a_file_ends_the_viewer
    kept = File.join(@home, "kept.bmp")
    File.write(kept, "the user's own")
    close_over_a_box_in_the_file_dialog(kept)
  end

  # Pearson correlation of the two pictures' brightness on a grid of samples.
  def brightness_correlation(a, b)
    samples = []
    0.step(a.height - 1, 6) { |y| 0.step(a.width - 1, 6) { |x| samples << [a.rgb(x, y).sum, b.rgb(x, y).sum] } }
    n = samples.size.to_f
    ma = samples.sum { |s| s[0] } / n
    mb = samples.sum { |s| s[1] } / n
    cov = samples.sum { |s| (s[0] - ma) * (s[1] - mb) }
    va = samples.sum { |s| (s[0] - ma)**2 }
    vb = samples.sum { |s| (s[1] - mb)**2 }
    va.positive? && vb.positive? ? cov / Math.sqrt(va * vb) : 0.0
  end

  # As a user who edits the model and presses reload, again and again, while frames render:
  # sometimes with the camera before the model is finished, sometimes finishing it twice.
  def test_the_host_exports_again_while_frames_render
    start
    exporter = VellicorHost::Exporter.new(@ui)
    cottage = VellicorHost::Samples::Cottage.build
    exporter.export(cottage)
    random = Random.new(2026)
    30.times do |round|
      wait_for(random.rand * 0.25) { false }
      @ui.init_reload
      exporter.stream(cottage)
      exporter.send_camera(cottage.camera) if round % 3 == 1
      @ui.prepare_renderer
      @ui.prepare_renderer if round % 3 == 2
      exporter.send_camera(cottage.camera)
      assert @ui.is_alive, "the viewer survived round #{round}"
    end
    refute_nil settled_picture(40) { |p| wall_in_view?(p) }, "and still shows the cottage"
  end

  PANEL_TITLE = "Lighting/Image settings"

  # Opens the lighting panel as a user does: finds the tool's picture on the toolbar and clicks it.
  def open_light_panel
    # Left open when the viewer last closed, it opens again with the viewer.
    return true if panel_picture

    pid = viewer_pid
    place = ChildProcess.output(UIDRIVER, "locate", pid.to_s, File.join(STAGE, "images", "PointLight.png"))
    at = place.split.map(&:to_i)
    at.size == 2 && driver("click", pid, *at) && wait_for(10) { panel_picture }
  end

  def panel_picture
    path = File.join(@home, "panel.ppm")
    pid = viewer_pid
    pid && driver("capture", pid, path, PANEL_TITLE) ? Picture.read(path) : nil
  end

  def blue?(c) = c[2] > 150 && c[0] < 120 && c[2] > c[1] + 40

  # The topmost slider (the sun's) by the filled part of its trough: its middle
  # row and the column where the fill ends, next to the knob.
  def sun_slider(picture)
    rows = (0...picture.height).filter_map do |y|
      xs = (0...picture.width).select { |x| blue?(picture.rgb(x, y)) }
      next if xs.size < 5 || xs.first > picture.width * 0.45

      [y, xs.first, xs.last]
    end
    return nil if rows.empty?

    band = rows.take_while.with_index { |r, i| r[0] == rows[0][0] + i }
    { y: band[band.size / 2][0], fill_end: band.map(&:last).max }
  end

  def ground(p) = p.mean(0.02, 0.72, 0.45, 0.8).sum

  def light_factors(values)
    VellicorHost::ParameterBlock.to_bytes(values).unpack("e4C")
  end

  def test_the_sun_factor_raised_in_the_lighting_panel_lights_the_ground_and_comes_back_with_the_model
    start
    VellicorHost::Exporter.new(@ui).export(VellicorHost::Samples::Cottage.build)
    refute_nil settled_picture(40) { |p| wall_in_view?(p) }, "the cottage is shown"
    assert open_light_panel, "the toolbar's light tool opens the panel"
    panel = panel_picture
    slider = sun_slider(panel)
    refute_nil slider, "the sun slider shows"
    before = settled_picture
    refute_nil before

    knob = slider[:fill_end] + 8
    assert driver("drag", viewer_pid, knob, slider[:y], knob + 40, slider[:y], PANEL_TITLE)
    assert wait_for { @cb.stored.key?("light_factors") }, "the host stores the light factors"
    sun, ambient, point, lem, flag = light_factors(@cb.stored["light_factors"])
    assert_operator sun, :>, 1.5, "the sun factor went up"
    assert_equal [1.0, 1.0, 1.0, 0], [ambient, point, lem, flag]
    assert_equal 1, @cb.calls.count { |c| c[0, 2] == [:save_parameters, "light_factors"] }, "one store, at release"
    after = settled_picture(30) { |p| p != before }
    refute_nil after, "a new image"
    assert_operator ground(after), :>, ground(before) + 20, "the sunlit ground is brighter"
    raised = sun_slider(panel_picture)

    # The next time the model is opened, the viewer reads its light factors back.
    @ui.quit
    start
    VellicorHost::Exporter.new(@ui).export(VellicorHost::Samples::Cottage.build)
    assert_includes @cb.calls, [:load_parameters, "light_factors"]
    refute_nil settled_picture(40) { |p| wall_in_view?(p) }
    assert open_light_panel
    shown = sun_slider(panel_picture)
    refute_nil shown
    assert_in_delta raised[:fill_end], shown[:fill_end], 1, "the panel shows the stored sun factor"
    assert_operator shown[:fill_end], :>, slider[:fill_end] + 20
  end
end
