# frozen_string_literal: true

# Reload to the first new picture, as the host and its user see it: a real Ruby
# drives the built Vellicor.so with the stand-in host's session (as host/demo.rb
# does), the real VLApp shows the model under Xvfb, and bench_view_watch watches
# the viewer's picture and clicks its "Reload Data" tool. Before each Reload the
# model changes as a user's edit would (a few material colours), so the new picture
# differs from the old one.
#
#   ruby bench/viewer/reload_first_picture.rb [build folder] [rounds]
#
# (build folder: build/ of this worktree unless given; 5 rounds.) Without a display
# it runs itself under xvfb-run. For the sample cottage and then a generated model
# of a million triangles it prints, per Reload, where the time went:
#   ipc       the click until the host's on_reload callback
#   stream    on_reload until the model's last face is sent (materials, with the
#             viewer decoding their textures, lights, faces, sun), and of it:
#   textures  the append_material calls (the viewer reads each texture file and
#             makes its mipmaps before it answers)
#   faces     the append_faces calls (the batches through the shared block)
#   prepare   prepare_renderer (the viewer's scene build and environment)
#   picture   the host's last command (do_rendering) until the new picture shows
#   total     the click until the new picture shows
#   blank     how long the view showed a flat colour (erased) in between
# then the median and spread (min..max) of each. Goal: picture at most 0.5 s for
# the cottage and 2 s for the million triangles, blank 0.

require "rbconfig"
if ENV["DISPLAY"].to_s.empty?
  exec("xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -dpi 96", RbConfig.ruby, $PROGRAM_NAME, *ARGV)
end

root = File.expand_path("../..", __dir__)
build = File.expand_path(ARGV[0] || File.join(root, "build"))
rounds = (ARGV[1] || 5).to_i
stage = File.join(build, "stage")
watcher = File.join(build, "bench", "viewer", "bench_view_watch")
uidriver = File.join(build, "platform", "x11", "vl-uidriver")
[stage, watcher, uidriver].each { |path| abort "missing #{path}: build first (scripts/build)" unless File.exist?(path) }
require File.join(stage, "Vellicor")
require File.join(build, "host", "VLHost")
require_relative "../../host/lib/vellicor_host"
require_relative "../../host/samples/cottage"
require_relative "../../tests/support/viewer_process"

def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

# The host's interface with the times of the calls that mark the stages.
class TimedInterface
  attr_reader :marks

  def initialize(interface)
    @interface = interface
    @marks = {}
  end

  def init_reload
    @marks[:reload] = now
    @marks[:textures] = @marks[:faces] = 0.0
    @interface.init_reload
  end

  def append_material(*arguments) = timed(:textures) { @interface.append_material(*arguments) }
  def append_faces(*arguments) = timed(:faces) { @interface.append_faces(*arguments) }

  def prepare_renderer
    @marks[:prepare] = now
    @interface.prepare_renderer
    @marks[:prepared] = now
  end

  def do_rendering(*arguments)
    result = @interface.do_rendering(*arguments)
    @marks[:rendered] = now
    result
  end

  def timed(key)
    started = now
    result = yield
    @marks[key] = @marks.fetch(key, 0.0) + (now - started)
    result
  end

  def method_missing(name, ...) = @interface.public_send(name, ...)
  def respond_to_missing?(name, include_private = false) = @interface.respond_to?(name, include_private)
end

# What bench_view_watch reports, read on a thread of its own.
class Watch
  View = Struct.new(:time, :signature, :plain)

  def initialize(watcher, pid)
    @io = IO.popen([watcher, pid.to_s], "r+")
    @views = []
    @clicks = []
    @lock = Mutex.new
    @reader = Thread.new do
      @io.each_line do |line|
        kind, time, signature, plain = line.split
        @lock.synchronize do
          kind == "view" ? @views << View.new(time.to_f, signature, plain == "1") : @clicks << time.to_f
        end
      end
    rescue IOError
      nil # closed at the end
    end
  end

  def views = @lock.synchronize { @views.dup }
  def last_view = @lock.synchronize { @views.last }

  def click(x, y)
    count = @lock.synchronize { @clicks.size }
    @io.puts("click #{x} #{y}")
    @io.flush
    sleep 0.001 until @lock.synchronize { @clicks.size > count }
    @lock.synchronize { @clicks.last }
  end

  def close
    @io.puts("quit")
    @io.close
  rescue IOError, Errno::EPIPE
    nil
  end
end

# A generated model of about a million triangles: a rolling landscape of plain
# colours in batches, its colours changed by the same edit as the cottage's.
class GeneratedModel < VellicorHost::Model
  COLUMNS = 1000
  ROWS = 500

  # A mesh the exporter streams as it streams a MeshBuilder's.
  class Landscape
    def triangle_count = 2 * COLUMNS * ROWS

    def each_batch(material_index, max_vertices: 20_000)
      rows_per_batch = max_vertices / (COLUMNS + 1) - 1
      words = %w[Plaster Cushion Bench].map { |name| material_index.fetch(name) * 0x10001 }
      (0...ROWS).step(rows_per_batch).each_with_index do |first, batch|
        last = [first + rows_per_batch, ROWS].min
        vertices = []
        (first..last).each do |r|
          (0..COLUMNS).each do |c|
            x = c * 12.0
            y = r * 12.0
            vertices.push(x, y, 40.0 * Math.sin(x / 700.0) * Math.cos(y / 500.0), 0.0, 0.0, 1.0, x / 96.0, y / 96.0, 0.0, 0.0)
          end
        end
        indices = []
        word = words[batch % words.size]
        (last - first).times do |r|
          COLUMNS.times do |c|
            a = r * (COLUMNS + 1) + c
            b = a + COLUMNS + 1
            indices.push(a, a + 1, b + 1, word, a, b + 1, b, word)
          end
        end
        yield vertices, indices
      end
    end
  end

  def initialize
    super("Generated landscape.skp")
    material("Plaster", colour: [0.93, 0.91, 0.86])
    material("Cushion", colour: [0.85, 0.55, 0.2])
    material("Bench", colour: [0.45, 0.3, 0.18])
    meshes << Landscape.new
    self.shadow_info = VellicorHost::ShadowInfo.new(latitude: 46.95, longitude: 7.45, time_zone: 1.0,
                                                    time: [2026, 6, 21, 17, 0, 0])
    self.camera = VellicorHost::Camera.new(eye: [-600.0, -600.0, 900.0], target: [4000.0, 2500.0, 0.0], fov: 55.0)
  end
end

# A user's edit before each Reload: a few plain materials change colour.
def edit(model, round)
  %w[Plaster Cushion Bench Window\ Frame Dark\ Wood].each do |name|
    material = model.materials[name] or next
    colour = material.instance_variable_get(:@colour)
    material.instance_variable_set(:@colour, colour.map { |c| round.odd? ? c * 0.7 : c / 0.7 })
  end
end

# The time the host's on_reload callback was called.
module ReloadTime
  attr_reader :reload_called

  def on_reload
    @reload_called = now
    super
  end
end

# Pumps the host's loop until the block is true; false after seconds.
def pump_until(session, seconds)
  deadline = now + seconds
  until yield
    return false if now > deadline || !session.run(0.02, slice: 0.005)
  end
  true
end

# The last view once it has not changed for `quiet` seconds (the later passes done).
def settled(session, watch, quiet: 1.5, seconds: 60)
  pump_until(session, seconds) { (last = watch.last_view) && !last.plain && now - last.time > quiet }
  watch.last_view
end

def median(values) = values.sort[values.size / 2]

def measure(name, model, stage, watcher, uidriver, rounds)
  interface = TimedInterface.new(Vellicor_SUInterface.new)
  session = VellicorHost::Session.new(model, interface: interface, pump: VLHost)
  callbacks = session.callbacks
  callbacks.singleton_class.prepend(ReloadTime)
  session.start
  pid = ViewerProcess.pid or abort "the viewer did not start"
  watch = Watch.new(watcher, pid)
  settled(session, watch) or abort "#{name}: no picture"
  started = interface.marks[:rendered]
  start_picture = watch.views.find { |v| !v.plain && v.time > started }
  puts format("%-8s first picture after start: %6.3f s after do_rendering", name, start_picture.time - started)
  place = IO.popen([uidriver, "locate", pid.to_s, File.join(stage, "images", "Reload.png")], &:read).split.map(&:to_i)
  abort "#{name}: the Reload tool was not found" unless place.size == 2

  rows = []
  rounds.times do |round|
    edit(model, round + 1)
    old = watch.last_view
    reloads = callbacks.events.count { |event| event.first == :on_reload }
    interface.marks.clear
    clicked = watch.click(*place)
    pump_until(session, 120) do
      callbacks.events.count { |event| event.first == :on_reload } > reloads && interface.marks.key?(:rendered)
    end
    called = callbacks.reload_called
    shown = nil
    pump_until(session, 60) { (shown = watch.views.find { |v| v.time > clicked && !v.plain && v.signature != old.signature }) }
    abort "#{name}: no new picture after Reload" unless shown
    settled(session, watch)
    views = watch.views.select { |v| v.time > clicked && v.time <= shown.time }
    blank = 0.0
    views.each_with_index do |v, i|
      blank += (i + 1 < views.size ? views[i + 1].time : shown.time) - v.time if v.plain
    end
    marks = interface.marks
    rows << { ipc: called - clicked, stream: marks[:prepare] - marks[:reload], textures: marks[:textures],
              faces: marks[:faces], prepare: marks[:prepared] - marks[:prepare], picture: shown.time - marks[:rendered],
              total: shown.time - clicked, blank: blank }
    puts format("%-8s Reload %d: ipc %.3f  stream %.3f (textures %.3f, faces %.3f)  prepare %.3f  picture %.3f  " \
                "total %.3f  blank %.3f s", name, round + 1, *rows.last.values)
  end
  session.quit
  watch.close
  rows.first.each_key do |key|
    values = rows.map { |row| row[key] }
    puts format("%-8s %-8s median %6.3f s  spread %6.3f .. %6.3f s", name, key, median(values), values.min, values.max)
  end
end

puts "nproc #{`nproc`.strip}, #{`uptime`.strip}"
models = (ENV["VL_RELOAD_MODELS"] || "cottage,1M").split(",")
measure("cottage", VellicorHost::Samples::Cottage.build, stage, watcher, uidriver, rounds) if models.include?("cottage")
measure("1M", GeneratedModel.new, stage, watcher, uidriver, rounds) if models.include?("1M")
puts "after: #{`uptime`.strip}"
