# frozen_string_literal: true

# Streams a model of 5 and then 10 million triangles through append_faces, in
# batches of 200,000 triangles (a 1000 x 100 grid, 101,101 vertices), into a viewer
# that runs the renderer's real intake without a window, and packs the same arrays
# with Ruby's own Array#pack("e*"): the bare cost of turning Ruby numbers into bytes.
#
#   ruby bench/extension/stream_faces.rb build/stage build/bench/extension/bench_intake_viewer
#
# Goals: append_faces at least half as fast as pack, and 10 million triangles at
# most 2.2 times the time of 5 million.

require_relative "bench_extension"

stage, viewer = ARGV
abort "usage: stream_faces.rb STAGE_DIR INTAKE_VIEWER" unless stage && viewer
BenchExtension.load(stage, viewer)

COLUMNS = 1000
ROWS = 100
BATCH = 2 * COLUMNS * ROWS

vertices = []
(0..ROWS).each do |r|
  (0..COLUMNS).each do |c|
    vertices.push(c * 10.0, r * 10.0, ((c * r) % 7) * 0.5, 0.0, 0.0, 1.0, c / 1000.0, r / 100.0, 0.0, 0.0)
  end
end
indices = []
ROWS.times do |r|
  COLUMNS.times do |c|
    a = r * (COLUMNS + 1) + c
    b = a + COLUMNS + 1
    indices.push(a, a + 1, b + 1, 0, a, b + 1, b, 0)
  end
end

def now = BenchExtension.now

def stream(triangles, vertices, indices)
  ui = Vellicor_SUInterface.new
  ui.init_renderer(BenchExtension::Callbacks.new, nil)
  abort "the intake viewer did not start" unless ui.is_alive
  started = now
  (triangles / BATCH).times { ui.append_faces(vertices, indices) }
  took = now - started
  abort "the intake viewer stopped" unless ui.is_alive
  ui.quit
  took
end

def pack(triangles, vertices, indices)
  started = now
  (triangles / BATCH).times do
    vertices.pack("e*")
    indices.pack("e*")
  end
  now - started
end

# The best of two runs each, so that one slowed by other work on the machine does not count.
five = Array.new(2) { stream(5_000_000, vertices, indices) }.min
ten = Array.new(2) { stream(10_000_000, vertices, indices) }.min
packed = Array.new(2) { pack(10_000_000, vertices, indices) }.min

puts format("append_faces  5M triangles: %6.2f s", five)
puts format("append_faces 10M triangles: %6.2f s", ten)
puts format("pack(\"e*\")   10M triangles: %6.2f s", packed)
puts format("speed against pack:  %.2f (goal at least 0.5)", packed / ten)
puts format("10M time / 5M time: %.2f (goal at most 2.2)", ten / five)
