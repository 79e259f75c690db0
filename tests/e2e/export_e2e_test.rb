# frozen_string_literal: true

# End to end: a real Ruby streams the sample cottage through the built
# Vellicor.so into the viewer's frame, where the scene export command (it has no
# menu item: the test driver sends its command id and answers the file dialog)
# writes the Embree XML scene; Embree's own example path tracer then renders it.
# The extension starts the program beside it, so this test gives it a folder of
# its own with the test driver standing in for the viewer program.
# Runs itself under xvfb-run when there is no display.

require "rbconfig"
if ENV["DISPLAY"].to_s.empty?
  exec("xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -dpi 96", RbConfig.ruby, __FILE__, *ARGV)
end

require "minitest/autorun"
require "fileutils"
require "tmpdir"
require_relative "../support/child_process"
require_relative "../support/private_home"
require_relative "../support/viewer_output"

STAGE = ENV.fetch("VL_STAGE_DIR")
PATHTRACER = "/usr/bin/pathtracer"
EXTENSION_DIR = Dir.mktmpdir("vellicor-ext")
FileUtils.cp(File.join(STAGE, "Vellicor.so"), EXTENSION_DIR)
File.symlink(ENV.fetch("VL_VIEWER_TEST_DRIVER"), File.join(EXTENSION_DIR, "VLApp"))
require File.join(EXTENSION_DIR, "Vellicor")
require File.expand_path("VLHost", ENV.fetch("VL_HOST_EXT_DIR"))
require_relative "../../host/lib/vellicor_host"
require_relative "../../host/samples/cottage"
Minitest.after_run { FileUtils.rm_rf(EXTENSION_DIR) }

class QuitCallbacks
  attr_reader :quit

  def on_renderer_quit = @quit = true
  def on_reload = nil
  def on_camera_changed_by_gui(_values) = nil
  def on_datetime_updated(_values) = nil
  def on_get_scenes = []
  def on_request_camera_info = nil
  def on_request_shadow_info = nil
  def remove_attribute(_name) = nil
  def save_parameters(_name, _values) = nil
  def load_parameters(_name) = nil
end

class CottageExportTest < Minitest::Test
  include ViewerOutput::Check

  def setup
    @dir, @saved_home = PrivateHome.enter("vellicor-export")
    @ui = Vellicor_SUInterface.new
  end

  def teardown
    @ui.quit
    PrivateHome.leave(@dir, @saved_home)
  end

  def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

  # A sanitizer build's viewer runs several times slower (VL_TIME_SCALE, set by the build).
  def wait_for(seconds)
    deadline = now + seconds * ENV.fetch("VL_TIME_SCALE", "1").to_f
    loop do
      return true if yield
      return false if now > deadline

      VLHost.pump(0.05)
    end
  end

  # name -> values of the driver's log.
  def driver_log(path)
    File.readlines(path, chomp: true).to_h { |line| line.split(" ", 2) }
  end

  # A binary PPM: width, height and the bytes.
  def read_ppm(path)
    data = File.binread(path)
    header = data.match(/\AP6\s+(\d+)\s+(\d+)\s+255\s/)
    [header[1].to_i, header[2].to_i, data.byteslice(header[0].bytesize..).bytes]
  end

  def test_the_exported_cottage_renders_in_embrees_path_tracer
    skip "#{PATHTRACER} is missing (scripts/setup installs embree-tools)" unless File.executable?(PATHTRACER)
    xml = File.join(@dir, "cottage.xml")
    log = File.join(@dir, "driver.log")
    ENV["VL_DRIVER_SCENARIO"] = "export"
    ENV["VL_DRIVER_EXPORT"] = xml
    ENV["VL_DRIVER_LOG"] = log
    callbacks = QuitCallbacks.new
    assert_equal true, @ui.init_renderer(callbacks, nil)
    VellicorHost::Exporter.new(@ui).export(VellicorHost::Samples::Cottage.build)
    assert wait_for(90) { callbacks.quit }, "the driver exports and closes the viewer"
    assert_equal "1", driver_log(log)["exported"]

    %w[cottage.xml cottage.bin cottage.ecs].each { |f| assert File.size?(File.join(@dir, f)), f }
    refute_empty Dir.glob(File.join(@dir, "*_color.ppm")), "the cottage's textures"
    commands = File.read(File.join(@dir, "cottage.ecs"))
    assert_match(/\A-i cottage\.xml\n-size 800 600\n-vp (\S+ ){3}\n-vi (\S+ ){3}\n-vu 0 1 0\n/, commands)

    # Embree's tutorial takes the scene and the camera of the command file; the
    # older renderer settings in it (gamma, light probe, renderer) are not its options.
    camera = commands.lines.to_h { |l| [l.split.first, l.split[1..]] }
    image = File.join(@dir, "cottage.ppm")
    ok = ChildProcess.run(PATHTRACER, "-i", xml, "--vp", *camera["-vp"], "--vi", *camera["-vi"], "--vu", *camera["-vu"],
                "--fov", camera["-angle"].first, "--size", "400", "300", "--threads", "2", "-o", image,
                out: File::NULL, err: File.join(@dir, "pathtracer.err"))
    assert ok, "pathtracer: #{File.read(File.join(@dir, 'pathtracer.err'))}"
    width, height, bytes = read_ppm(image)
    assert_equal [400, 300], [width, height]
    pixels = bytes.each_slice(3).to_a
    # Not blank, and the model covers part of the picture: more than one colour,
    # and a good share of the pixels differs from the most common one (the sky).
    background, count = pixels.tally.max_by { |_, n| n }
    refute_equal pixels.size, count, "a picture of one colour"
    covered = pixels.count { |p| p.zip(background).sum { |a, b| (a - b).abs } > 24 }
    assert_operator covered, :>, pixels.size / 10, "the cottage covers part of the picture"
    assert_operator covered, :<, pixels.size, "not all of it"
    FileUtils.cp(image, File.join(Dir.tmpdir, "vellicor-cottage-embree.ppm"))
  end
end
