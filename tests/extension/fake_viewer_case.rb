# frozen_string_literal: true

# What the tests of the extension's Ruby interface share: the extension loaded
# into a real Ruby with a fake viewer beside it (the real IPC server with a
# recording command interface, see FakeViewer.cpp), the callbacks that record
# what reaches Ruby, and a case that starts a fake viewer for each test.

require "minitest/autorun"
require "fileutils"
require "rbconfig"
require "tmpdir"
require_relative "../support/child_process"
require_relative "../support/machine_load"

STAGE = ENV.fetch("VL_STAGE_DIR")
FAKE_VIEWER = ENV.fetch("VL_FAKE_VIEWER")
HOST_EXT = ENV.fetch("VL_HOST_EXT_DIR")

# A copy of the extension with the fake viewer in the place of VLApp.
EXTENSION_DIR = Dir.mktmpdir("vellicor-ext")
FileUtils.cp(File.join(STAGE, "Vellicor.so"), EXTENSION_DIR)
FileUtils.cp(FAKE_VIEWER, File.join(EXTENSION_DIR, "VLApp"))
Minitest.after_run { FileUtils.rm_rf(EXTENSION_DIR) }
require File.join(EXTENSION_DIR, "Vellicor")
require File.join(HOST_EXT, "VLHost")
require_relative "../../host/samples/cottage_document"
require_relative "../support/hostile_documents"

# Records every callback; answers come from a table or a block.
class RecordingCallbacks
  attr_reader :calls
  attr_accessor :stored, :scenes, :camera_info, :shadow_info

  def initialize
    @calls = []
    @stored = {}
    @scenes = []
    @camera_info = Array.new(13) { |i| i * 1.5 }
    @shadow_info = [0.25, 47.5, 8.25, 2026, 6, 21, 17, 30, 15, -3.5]
  end

  def names = @calls.map(&:first)
  def on_reload = record(:on_reload)
  def on_camera_changed_by_gui(values) = record(:on_camera_changed_by_gui, values)
  def on_datetime_updated(values) = record(:on_datetime_updated, values)
  def on_renderer_quit = record(:on_renderer_quit)
  def remove_attribute(name) = record(:remove_attribute, name)

  def save_parameters(name, values)
    record(:save_parameters, name, values)
    @stored[name] = values
  end

  def load_parameters(name)
    record(:load_parameters, name)
    answer = @stored[name]
    answer.respond_to?(:call) ? answer.call : answer
  end

  def on_get_scenes = record(:on_get_scenes) && @scenes
  def on_request_camera_info = record(:on_request_camera_info) && @camera_info
  def on_request_shadow_info = record(:on_request_shadow_info) && @shadow_info

  private

  def record(*call)
    @calls << call
    true
  end
end

# Runs one host script per name side by side, each in a Ruby process of its own
# whose fake viewer logs into a folder of its own (yield makes the script from the
# name and the folder). Answers, per name: what its host printed, how it ended, and
# its viewer's log. With until_logged, a log is read once it holds that line (or
# after a while): the viewer writes its last lines after it has answered the host,
# which may end first.
module FakeViewerHosts
  module_function

  def run(names, until_logged: nil)
    hosts = names.map do |name|
      dir = Dir.mktmpdir("fake-viewer-host")
      reader, writer = IO.pipe
      pid = Process.spawn({ "VL_FAKE_VIEWER_DIR" => dir }, RbConfig.ruby, "-e", yield(name, dir), out: writer,
                                                                                                  err: File::NULL)
      writer.close
      { name: name, dir: dir, pid: pid, reader: reader }
    end
    hosts.to_h do |host|
      out = host[:reader].read
      status = ChildProcess.wait(host[:pid])
      host[:pid] = nil
      log = File.join(host[:dir], "commands.log")
      lines = -> { File.exist?(log) ? File.readlines(log, chomp: true) : [] }
      if until_logged
        deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + MachineLoad.bound(5)
        sleep 0.01 until lines.call.include?(until_logged) || Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline
      end
      [host[:name], [out, status, lines.call]]
    end
  ensure
    hosts&.each do |host|
      Process.kill(:KILL, host[:pid]) if host[:pid]
      host[:reader].close
      FileUtils.rm_rf(host[:dir])
    end
  end
end

# Each test starts with a fake viewer of its own (@ui connected, @cb recording,
# the viewer's log in @dir) and quits it at its end.
module FakeViewerCase
  def setup
    @dir = Dir.mktmpdir("fake-viewer")
    ENV["VL_FAKE_VIEWER_DIR"] = @dir
    @cb = RecordingCallbacks.new
    @ui = Vellicor_SUInterface.new
    assert_equal true, @ui.init_renderer(@cb, nil)
    assert wait_for { log.any? { |l| l.start_with?("Started") } }, "the fake viewer did not start"
  end

  def teardown
    @ui.quit
    FileUtils.rm_rf(@dir)
  end

  def log
    path = File.join(@dir, "commands.log")
    File.exist?(path) ? File.readlines(path, chomp: true) : []
  end

  def lines(name) = log.select { |l| l.split(" ", 2).first == name }
  def numbers(line) = line.split(" ").drop(1).map(&:to_f)

  # Pumps the host loop until the block is true or the time is up (longer on a busy machine).
  def wait_for(seconds = 5)
    deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + MachineLoad.bound(seconds)
    loop do
      return true if yield
      return false if Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline

      VLHost.pump(0.02)
    end
  end

  def instruct(text) = @ui.show_message("fake:#{text}")

  def material(**changes)
    a = [0.1, 0.2, 0.3, 0.5, 0.5, 0.5, 0.9, 0.9, 0.9, 0.5, 20.0, 0.25, 1, 1.5, 0, 0.75, 0, "", 5.0]
    changes.each { |i, v| a[i.to_s.delete("a").to_i] = v }
    a
  end

  # A small document: a painted definition placed twice, a face on a hidden
  # layer, a loose emitting face, a billboard and a point light.
  def small_document
    doc = VellicorHost::HostDocument.new
    hidden = doc.layer("Hidden", visible: false)
    red = doc.material("Red", colour: [1, 0, 0], attributes: { "reflection" => 0.3, "diffuse" => 1.0 })
    glow = doc.material("Glow", colour: [1, 1, 1], attributes: { "light_power" => 15, "diffuse" => 1.0 })
    box = doc.definition("Box")
    doc.face([[0, 0, 0], [1, 0, 0], [0, 1, 0]], into: box, material: red)
    [0, 10].each { |x| doc.instance(box, transform: VellicorHost::HostDocument.transform(translation: [x, 0, 0])) }
    doc.face([[0, 0, 5], [1, 0, 5], [0, 1, 5]], layer: hidden)
    doc.face([[0, 0, 9], [1, 0, 9], [0, 1, 9]], material: glow)
    tree = doc.definition("Tree", always_face_camera: true)
    doc.face([[-1, 0, 0], [1, 0, 0], [1, 0, 2], [-1, 0, 2]], into: tree)
    doc.instance(tree, transform: VellicorHost::HostDocument.transform(translation: [5, 5, 0]))
    lamp = doc.definition("Lamp", attributes: { "light-type" => "point" })
    doc.instance(lamp, transform: VellicorHost::HostDocument.transform(translation: [1, 2, 3]),
                       attributes: { "light-color" => 0x0000FF, "light-power" => 2.0 })
    doc
  end

  # A number whose conversion runs Ruby code, as a hostile host's objects may.
  class Sneaky
    def initialize(value, &action)
      @value = value
      @action = action
    end

    def to_f = @action.call.then { @value.to_f }
    def to_int = @action.call.then { @value.to_i }
    def to_str = @action.call.then { @value.to_s }
  end

  def started_count = log.grep(/^Started/).size

  def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

  def viewer_pid = log.grep(/^Started/).last.split.last.to_i

  # The process runs (an ended one of ours is reaped at once).
  def running?(pid)
    File.read("/proc/#{pid}/stat").split(") ").last.split.first != "Z"
  rescue SystemCallError
    false
  end

  # Waits without running the host loop, for a test whose other thread is inside a method.
  def poll_until(seconds = 20)
    deadline = now + MachineLoad.bound(seconds)
    sleep 0.01 until yield || now > deadline
    yield
  end
end
