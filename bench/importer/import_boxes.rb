# frozen_string_literal: true

# A host document of a million instances of one 12-triangle box, imported by
# do_import into a viewer that runs the renderer's real intake without a window,
# against streaming the same twelve million triangles (already placed, 24
# vertices a box) through append_faces in batches of about 200,000 triangles, as
# bench/extension/stream_faces.rb streams its grid. The import sends a static mesh
# per instance; the stream sends one mesh. Needs the stand-in host's VLHost.
#
#   ruby bench/importer/import_boxes.rb build/stage build/bench/extension/bench_intake_viewer build/host
#
# Goal: the import at least half as fast as the stream (triangles per second).
# Prints the median of three runs of each and the viewer's peak memory.

require_relative "../extension/bench_extension"

stage, viewer, host = ARGV
abort "usage: import_boxes.rb STAGE_DIR INTAKE_VIEWER HOST_EXT_DIR" unless stage && viewer && host
BenchExtension.load(stage, viewer)
require File.expand_path("VLHost", host)
require_relative "../../host/lib/vellicor_host"

INSTANCES = 1_000_000
BOXES_PER_BATCH = 16_667

# The six sides of a 10-unit box: four points (with normal and texture
# coordinates) and two triangles each.
SIDES = [0, 1, 2].product([0, 1]).map do |axis, side|
  u = (axis + 1) % 3
  v = (axis + 2) % 3
  points = Array.new(4) do |corner|
    p = [0.0, 0.0, 0.0]
    p[axis] = side * 10.0
    p[u] = [1, 2].include?(corner) ? 10.0 : 0.0
    p[v] = corner >= 2 ? 10.0 : 0.0
    p
  end
  normal = [0.0, 0.0, 0.0].tap { |n| n[axis] = side.zero? ? -1.0 : 1.0 }
  { points: points, normal: normal, uvs: points.map { |p| [p[u] / 10, p[v] / 10] },
    triangles: side.zero? ? [[0, 2, 1], [0, 3, 2]] : [[0, 1, 2], [0, 2, 3]] }
end

def placement(i)
  a = i * 0.37
  [[Math.cos(a), Math.sin(a), 0.0], [-Math.sin(a), Math.cos(a), 0.0], [(i % 1000) * 150.0, (i / 1000) * 150.0, 0.0]]
end

def document
  doc = VellicorHost::HostDocument.new
  brick = doc.material("brick", colour: [0.2, 0.4, 0.6])
  box = doc.definition("box")
  SIDES.each do |s|
    doc.face(s[:points], triangles: s[:triangles], into: box, normals: [s[:normal]] * 4, uvs: s[:uvs], material: brick)
  end
  INSTANCES.times do |i|
    x, y, t = placement(i)
    doc.instance(box, transform: VellicorHost::HostDocument.transform(translation: t, axes: [x, y, [0.0, 0.0, 1.0]]))
  end
  doc
end

# One batch of BOXES_PER_BATCH placed boxes, as append_faces takes them; the
# stream sends it again and again (the numbers differ, the work does not).
def stream_batch
  vertices = []
  indices = []
  BOXES_PER_BATCH.times do |i|
    x, y, t = placement(i)
    SIDES.each do |s|
      base = vertices.size / 10
      s[:points].each_with_index do |p, k|
        n = s[:normal]
        vertices.push(p[0] * x[0] + p[1] * y[0] + t[0], p[0] * x[1] + p[1] * y[1] + t[1], p[2],
                      n[0] * x[0] + n[1] * y[0], n[0] * x[1] + n[1] * y[1], n[2], *s[:uvs][k], *s[:uvs][k])
      end
      s[:triangles].each { |a, b, c| indices.push(base + a, base + b, base + c, (2 << 16) | 2) }
    end
  end
  [vertices, indices]
end

def now = BenchExtension.now

# The running viewer's peak resident memory in MB (an ended one has none).
def viewer_peak
  Dir.glob("/proc/[0-9]*/status").each do |path|
    status = File.read(path)
    next unless status[/^Name:\s+VLApp$/] && status[/^PPid:\s+(\d+)/, 1].to_i == Process.pid

    peak = status[/^VmHWM:\s+(\d+)/, 1]
    return peak.to_i / 1024 if peak
  rescue SystemCallError
    next
  end
  0
end

# Runs the block against a fresh viewer: its seconds and the viewer's peak memory.
def timed
  ui = Vellicor_SUInterface.new
  ui.init_renderer(BenchExtension::Callbacks.new, nil)
  abort "the intake viewer did not start" unless ui.is_alive
  started = now
  yield ui
  took = now - started
  abort "the intake viewer stopped" unless ui.is_alive
  peak = viewer_peak
  ui.quit
  [took, peak]
end

handle = document.register
vertices, indices = stream_batch
batches, rest = INSTANCES.divmod(BOXES_PER_BATCH)
tail = [vertices.first(rest * 24 * 10), indices.first(rest * 12 * 4)]

imports = Array.new(3) { timed { |ui| ui.do_import(handle, "/models/boxes.skp") } }
streams = Array.new(3) do
  timed do |ui|
    batches.times { ui.append_faces(vertices, indices) }
    ui.append_faces(*tail)
  end
end

median = ->(runs) { runs.map(&:first).sort[1] }
import = median.call(imports)
stream = median.call(streams)
puts format("do_import of 1M boxes (12M triangles): %6.2f s (runs %s), viewer peak %d MB", import,
            imports.map { |r| r.first.round(2) }.inspect, imports.map(&:last).max)
puts format("append_faces of the same 12M triangles: %6.2f s (runs %s), viewer peak %d MB", stream,
            streams.map { |r| r.first.round(2) }.inspect, streams.map(&:last).max)
puts format("import speed against the stream: %.2f (goal at least 0.5)", stream / import)
