# frozen_string_literal: true

# What the end-to-end tests of the viewer share: the test display (the test runs
# itself under xvfb-run and a window manager when there is none; scripts/test
# gives it both), the built Vellicor.so with the host's
# library and sample, the pictures the UI driver writes, and a user's eyes and
# hands on the viewer that this Ruby started (through vl-uidriver).

require "rbconfig"
if ENV["DISPLAY"].to_s.empty?
  exec("xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -dpi 96",
       File.expand_path("../support/under_window_manager", __dir__), RbConfig.ruby, $PROGRAM_NAME, *ARGV)
end

require "fileutils"
require_relative "../support/child_process"
require_relative "../support/machine_load"
require_relative "../support/private_home"
require_relative "../support/viewer_output"
require_relative "../support/viewer_process"
require "tmpdir"

STAGE = ENV.fetch("VL_STAGE_DIR")
UIDRIVER = ENV.fetch("VL_UIDRIVER")
require File.expand_path("Vellicor", STAGE)
require File.expand_path("VLHost", ENV.fetch("VL_HOST_EXT_DIR"))
require_relative "../../host/lib/vellicor_host"
require_relative "../../host/samples/cottage"

# A binary PPM as the UI driver writes it.
class Picture
  attr_reader :width, :height

  def self.read(path)
    data = File.binread(path)
    header = data.match(/\AP6\s+(\d+)\s+(\d+)\s+255\s/)
    new(header[1].to_i, header[2].to_i, data.byteslice(header[0].bytesize..))
  end

  def initialize(width, height, bytes)
    @width = width
    @height = height
    @bytes = bytes
  end

  def rgb(x, y) = @bytes.byteslice((y * @width + x) * 3, 3).bytes

  # Mean colour of a box given in fractions of the picture.
  def mean(fx0, fy0, fx1, fy1)
    sum = [0, 0, 0]
    n = 0
    (fy0 * @height).to_i.step((fy1 * @height).to_i - 1, 3) do |y|
      (fx0 * @width).to_i.step((fx1 * @width).to_i - 1, 3) do |x|
        rgb(x, y).each_with_index { |c, i| sum[i] += c }
        n += 1
      end
    end
    sum.map { |s| s.to_f / n }
  end

  # Mean absolute difference per channel (r, g, b) from a picture of the same size.
  def mean_difference(other)
    raise ArgumentError, "pictures differ in size" unless width == other.width && height == other.height

    a = @bytes.unpack("C*")
    b = other.bytes.unpack("C*")
    sum = [0, 0, 0]
    a.each_with_index { |v, i| sum[i % 3] += (v - b[i]).abs }
    sum.map { |s| s.to_f / (width * height) }
  end

  # A box given in fractions of the picture, as a picture of its own.
  def crop(fx0, fy0, fx1, fy1)
    x0, x1 = (fx0 * @width).to_i, (fx1 * @width).to_i
    y0, y1 = (fy0 * @height).to_i, (fy1 * @height).to_i
    Picture.new(x1 - x0, y1 - y0, (y0...y1).map { |y| @bytes.byteslice((y * @width + x0) * 3, (x1 - x0) * 3) }.join)
  end

  # The rows between two fractions of the height, as a picture of their own.
  def rows(fy0, fy1)
    y0 = (fy0 * @height).to_i
    y1 = (fy1 * @height).to_i
    Picture.new(@width, y1 - y0, @bytes.byteslice(y0 * @width * 3, (y1 - y0) * @width * 3))
  end

  # The rows of several bands (pairs of fractions of the height), one above the other.
  def bands(*ranges)
    parts = ranges.map { |fy0, fy1| rows(fy0, fy1) }
    Picture.new(@width, parts.sum(&:height), parts.map { |part| part.bytes }.join)
  end

  def ==(other) = other.is_a?(Picture) && width == other.width && height == other.height && bytes == other.bytes

  protected

  attr_reader :bytes
end

# Needs @home (the test's HOME); pump(seconds) runs the host's message loop (VLHost.pump
# unless the test runs a host session). Each test fails on GTK's complaints in the
# viewer's output (ViewerOutput).
module ViewerUser
  include ViewerOutput::Check

  def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

  def pump(seconds) = VLHost.pump(seconds)

  # A sanitizer build's viewer runs several times slower: every wait on it lasts
  # that much longer (VL_TIME_SCALE, set by the build).
  TIME_SCALE = ENV.fetch("VL_TIME_SCALE", "1").to_f

  # How much longer than on an idle machine a response may take now (MachineLoad),
  # on this build: a promise's bound on a quiet machine, stretched by both.
  def bound(seconds) = MachineLoad.bound(seconds) * TIME_SCALE

  # A busy machine is waited for as a slow build is.
  def wait_for(seconds = 15)
    deadline = now + bound(seconds)
    loop do
      return true if yield
      return false if now > deadline

      pump(0.05)
    end
  end

  # The running viewer that this Ruby started last.
  def viewer_pid = ViewerProcess.pid

  # The name of the window manager on the test display; nil on a bare one.
  def window_manager
    name = ChildProcess.output(UIDRIVER, "manager", err: File::NULL).strip
    name.empty? ? nil : name
  end

  # Runs the block on an X server of its own with no window manager, for what must
  # hold on a bare display too: the viewers and UI drivers started meanwhile use it.
  # The block ends its viewers; the server goes once they have ended.
  def on_bare_display
    reader, writer = IO.pipe
    server = Process.spawn("Xvfb", "-displayfd", writer.fileno.to_s, "-screen", "0", "1280x1024x24", "-dpi", "96",
                           "-nolisten", "tcp", writer => writer, out: File::NULL, err: File::NULL)
    writer.close
    number = IO.select([reader], nil, nil, 15 * TIME_SCALE) && reader.gets
    reader.close
    raise "Xvfb did not start" unless number

    saved = ENV["DISPLAY"]
    ENV["DISPLAY"] = ":#{number.strip}"
    yield
  ensure
    ENV["DISPLAY"] = saved if number
    if server
      wait_for(10) { ViewerProcess.running.empty? }
      Process.kill(:TERM, server)
      ChildProcess.wait(server)
    end
  end

  def driver(*args)
    ChildProcess.run(UIDRIVER, *args.map(&:to_s))
  end

  # Whether the viewer shows a window of that title, waiting up to seconds for it.
  def shown?(title, seconds = 0)
    pid = viewer_pid
    !pid.nil? && ChildProcess.run(UIDRIVER, "window", pid.to_s, bound(seconds).to_s, title, out: File::NULL, err: File::NULL)
  end

  # What the viewer's main window (or its window of that title) shows; pid names
  # a viewer that another process started.
  def capture(title = nil, pid: viewer_pid)
    path = File.join(@home, "capture.ppm")
    pid && driver("capture", pid, path, *title) ? Picture.read(path) : nil
  end

  # The picture once the viewer has finished it: the same one twice in a row, the
  # block accepting it, and the viewer idle between the two looks. A pass can take
  # longer than the pause (a sanitizer build, a busy machine), and a picture that
  # stayed for one pause may still be refined; the render's threads are idle only
  # once it is whole. A viewer kept busy by other work (a job) has its picture taken
  # once it has stayed for SETTLED_LOOKS pauses.
  SETTLED_LOOKS = 8

  def settled_picture(seconds = 20)
    last = nil
    picture = nil
    looks = 0
    ok = wait_for(seconds) do
      pause = bound(0.3)
      pid = viewer_pid
      before = pid && ViewerProcess.cpu_seconds(pid)
      sleep pause
      picture = capture
      after = pid && ViewerProcess.cpu_seconds(pid)
      # Below a tenth of one core: a render keeps every core busy.
      idle = before.nil? || after.nil? || after - before < pause / 10
      looks = picture && picture == last ? looks + 1 : 0
      last = picture
      looks.positive? && (idle || looks >= SETTLED_LOOKS) && (!block_given? || yield(picture))
    end
    ok ? picture : nil
  end

  # Where a tool's picture (a file of images/) shows in the window: [x, y], or nil.
  def locate(image, title = nil)
    place = ChildProcess.output(UIDRIVER, "locate", viewer_pid.to_s, File.join(STAGE, "images", image), *title)
    at = place.split.map(&:to_i)
    at.size == 2 ? at : nil
  end

  # Clicks the tool of that picture, as a user finds it by its look.
  def click_tool(image, title = nil)
    at = locate(image, title)
    !at.nil? && driver("click", viewer_pid, *at, *title)
  end

  # Where the viewer's main window (or its window of that title) lies on the screen: [x, y, width, height].
  def geometry(title = nil)
    place = ChildProcess.output(UIDRIVER, "geometry", viewer_pid.to_s, *title).split.map(&:to_i)
    place.size == 4 ? place : nil
  end

  # The titles of the long jobs' progress window and of the viewer's message boxes.
  PROGRESS = "Progress"
  MESSAGE_BOX = "Message"

  # What the progress window shows while a job runs.
  def progress_window(path = File.join(@home, "progress.ppm"))
    pid = viewer_pid
    pid && driver("capture", pid, path, PROGRESS) ? Picture.read(path) : nil
  end

  # How full the progress window's gauge is, 0 to 1, as a user sees it: the filled
  # (blue) part of the bar across the top of the window, against the bar's length.
  def gauge_fraction(picture)
    background = picture.rgb(2, 2)
    rows = (0...(picture.height * 0.4).to_i).map do |y|
      row = (0...picture.width).map { |x| picture.rgb(x, y) }
      [row.count { |c| c != background }, row.count { |r, g, b| b > r + 60 && b > g + 30 }]
    end
    bar, filled = rows.max_by { |length, blue| [blue, length] }
    bar.to_i.positive? ? [filled.to_f / bar, 1.0].min : nil
  end

  # Reads the gauge while the progress window shows (up to seconds); the fractions
  # read, in order. The block runs after each reading with the fractions so far.
  def gauge_readings(seconds)
    readings = []
    wait_for(seconds) do
      # Once read, a window gone is not waited for again.
      picture = readings.any? && !shown?(PROGRESS) ? nil : progress_window
      next true if picture.nil? && readings.any?

      fraction = picture && gauge_fraction(picture)
      readings << fraction if fraction
      yield readings if block_given?
      false
    end
    readings
  end

  # Reads the gauge while the progress window shows; once the job has moved it (with
  # rising, once it has risen: a job that the block ends leaves only the readings
  # before it), runs the block once (the host exporting again). The readings, and
  # how many came after.
  def gauge_readings_around(seconds, rising: false)
    ran = false
    after = 0
    readings = gauge_readings(seconds) do |sofar|
      after += 1 if ran
      next if ran || sofar.none?(&:positive?)
      next if rising && !rising?(sofar)

      yield
      ran = true
    end
    assert ran, "the job moved its gauge: #{readings}"
    [readings, after]
  end

  # A main window's picture above and below the middle, where a progress window
  # centred on it does not stand (the screen holds no picture of what it covers).
  def around_the_middle(picture) = picture.bands([0.2, 0.32], [0.68, 0.93])

  # At least two readings, the later one higher: the gauge follows the job.
  def rising?(readings) = readings.each_cons(2).any? { |a, b| b > a } && readings.max.positive?

  # Starts a capture of the window's size through the toolbar and its two dialogs,
  # into a file of that name (of the format the image settings offer).
  def start_capture(path)
    pid = viewer_pid
    assert click_tool("Capture.png"), "the toolbar shows the capture tool"
    assert driver("key", pid, "Return", 80, "Image Settings"), "the image settings open; OK keeps the window's size"
    # The dialog offers the model's name with the format's extension, the name part
    # selected: what is typed replaces that part.
    assert driver("type", pid, path.delete_suffix(File.extname(path)), "Save an image file"), "the file dialog opens"
    assert driver("key", pid, "Return", 80, "Save an image file")
  end

  def capture_written?(name, seconds = 60)
    settings = File.join(@home, ".VellicorApp")
    wait_for(seconds) { File.exist?(settings) && File.read(settings).match?(/^CaptureFileName=#{Regexp.escape(name)}$/) }
  end

  # The title of the window that has the keyboard (empty when none has it).
  def focused = ChildProcess.output(UIDRIVER, "focused").chomp

  # The kinds of the popups the viewer shows (menus, a choice's list, tooltips).
  def popups = ChildProcess.output(UIDRIVER, "popups", viewer_pid.to_s).lines.map(&:chomp)

  # The pictures of the main window's tools and of the presets panel's (files of images/).
  MAIN_TOOLS = %w[FlyMode.png WalkMode.png CameraLink.png syncCamera.png AO.png LEM.png LightMap.png View.png
                  PointLight.png Background.png Capture.png CreateLightMap.png Reload.png].freeze
  PANEL_TOOLS = %w[View.png KeyFrameAnimation_KeyFrames.png KeyFrameAnimation_Tour.png RecordCamera.png Movie.png
                   Up.png Down.png Delete.png ImportScenes.png ImportPMRPath.png].freeze

  # The tools of a window (the main one without a title) whose pictures show as they
  # are, all seen at one moment: a disabled tool's is drawn greyed.
  def tools_shown(pictures, title = "Vellicor")
    files = pictures.map { |picture| File.join(STAGE, "images", picture) }
    ChildProcess.output(UIDRIVER, "shows", viewer_pid.to_s, title, *files).lines.map { |line| File.basename(line.chomp) }
  end

  # The darkest grey in a band of the window's picture (fractions of its size), 0 to
  # 255: a label drawn enabled is far darker than one drawn greyed.
  def darkest(picture, fx0, fy0, fx1, fy1)
    (((fy0 * picture.height).to_i)...((fy1 * picture.height).to_i)).flat_map do |y|
      (((fx0 * picture.width).to_i)...((fx1 * picture.width).to_i)).map { |x| picture.rgb(x, y).sum / 3 }
    end.min
  end

  # A camera high over the lawn looking straight down: nothing but grass, unlike
  # any view of the cottage (a host's own view, told apart from the viewer's).
  LAWN_CAMERA = VellicorHost::Camera.new(eye: [180, -900, 600], target: [180, -900, 0], up: [0, 1, 0], fov: 50)

  def green?(c) = c[1] > c[0] + 15 && c[1] > c[2] + 15

  def lawn_only?(picture) = green?(picture.mean(0.1, 0.2, 0.9, 0.4)) && green?(picture.mean(0.1, 0.6, 0.9, 0.9))

  # The host exports the model again, looking from camera: init_reload, the model
  # streamed, prepare_renderer and the camera, each command answered on time
  # (a viewer that made the host wait too long would be dropped as hung).
  def export_again(interface, model, camera)
    model.camera = camera
    interface.init_reload
    VellicorHost::Exporter.new(interface).export(model)
    interface.is_alive
  end
end

# A test on the sample cottage through the host's session (VellicorHost::Session):
# the session's loop is the host's while the test waits, and it ends with the test.
# Needs @model; start_session starts the viewer on it.
module CottageSession
  include ViewerUser

  def enter_home(name, settings = nil)
    @home, @saved_home = PrivateHome.enter(name)
    File.write(File.join(@home, ".VellicorApp"), settings) if settings
  end

  def start_session
    @session = VellicorHost::Session.new(@model, interface: Vellicor_SUInterface.new, pump: VLHost).start
  end

  def pump(seconds) = @session.run(seconds)

  def teardown
    @session&.quit
    PrivateHome.leave(@home, @saved_home)
  end
end
