# frozen_string_literal: true

# One placement or one face that holds millions of triangles, imported by do_import
# into a viewer that runs the renderer's real intake without a window. Needs the
# stand-in host's VLHost.
#
#   ruby bench/importer/import_one_placement.rb build/stage build/bench/extension/bench_intake_viewer build/host [CASE]
#
# CASE is LEVELS (25 unless given): LEVELS definitions, each holding two instances of
# the next, one triangle in the last, the first placed once (2**(LEVELS - 1)
# triangles; 25 levels give 16.7 million). Or face:SIDE: one face of a SIDE x SIDE
# grid, two triangles a cell (a terrain or a scan; 1500 gives 4.5 million), or
# emitting-face:SIDE: the same face painted with a light-emitting material that
# shows no surface, so that only its light is read (a light of that size is refused).
#
# Prints the import's seconds, how the call ended, how much the host's peak
# resident memory grew during it, the longest stretch in which another Ruby
# thread could not run, and the viewer's peak memory.

require_relative "../extension/bench_extension"

stage, viewer, host, which = ARGV
abort "usage: import_one_placement.rb STAGE_DIR INTAKE_VIEWER HOST_EXT_DIR [LEVELS | face:SIDE | emitting-face:SIDE]" \
  unless stage && viewer && host
BenchExtension.load(stage, viewer)
require File.expand_path("VLHost", host)
require_relative "../../host/lib/vellicor_host"
require_relative "../../tests/support/thread_wait"

KIND, SIDE = which&.include?(":") ? which.split(":").then { |k, n| [k, n.to_i] } : ["placement", 0]
LEVELS = KIND == "placement" ? (which || 25).to_i : 0

def placement
  doc = VellicorHost::HostDocument.new
  tree = Array.new(LEVELS) { |i| doc.definition("L#{i}") }
  tree.each_cons(2) { |outer, inner| 2.times { doc.instance(inner, into: outer) } }
  doc.face([[0, 0, 0], [1, 0, 0], [0, 1, 0]], into: tree.last)
  doc.instance(tree.first)
  [doc, 2**(LEVELS - 1), "one placement"]
end

def grid_face(emitting)
  doc = VellicorHost::HostDocument.new
  row = SIDE + 1
  points = Array.new(row * row * 3) { |i| [(i / 3) % row, (i / 3) / row, 0][i % 3].to_f }
  corners = []
  SIDE.times do |r|
    SIDE.times do |c|
      p = r * row + c + 1
      corners.push(p, p + 1, p + row + 1, p, p + row + 1, p + row)
    end
  end
  face = doc.native.add_face(VellicorHost::HostDocument::MODEL, points, corners, nil, nil, nil)
  if emitting
    glow = doc.material("glow", attributes: { light_power: 10, hidden_lem: true })
    doc.native.set_face_materials(face, glow, 0)
  end
  [doc, 2 * SIDE * SIDE, emitting ? "one light-emitting face" : "one face"]
end

def now = BenchExtension.now

def status_kb(pid, field)
  File.read("/proc/#{pid}/status")[/^#{field}:\s+(\d+)/, 1].to_i
rescue SystemCallError
  0
end

def viewer_pid
  Dir.glob("/proc/[0-9]*/status").each do |path|
    status = File.read(path)
    return path[%r{/proc/(\d+)/}, 1].to_i if status[/^Name:\s+VLApp$/] && status[/^PPid:\s+(\d+)/, 1].to_i == Process.pid
  rescue SystemCallError
    next
  end
  nil
end

document, triangles, what = case KIND
                            when "placement" then placement
                            when "face" then grid_face(false)
                            when "emitting-face" then grid_face(true)
                            else abort "unknown case #{which}"
                            end
handle = document.register
ui = Vellicor_SUInterface.new
ui.init_renderer(BenchExtension::Callbacks.new, nil)
abort "the intake viewer did not start" unless ui.is_alive
pid = viewer_pid

viewer_peak = 0
watcher = Thread.new { loop { viewer_peak = [viewer_peak, status_kb(pid, "VmRSS")].max if pid; sleep 0.05 } }

File.write("/proc/self/clear_refs", "5") # the peak starts from here
before = status_kb(Process.pid, "VmRSS")
started = now
outcome = nil
longest = ThreadWait.longest do
  outcome = begin
    ui.do_import(handle, "/models/big.skp").inspect
  rescue StandardError => e
    "#{e.class}: #{e.message}"
  end
end
took = now - started
host_peak = status_kb(Process.pid, "VmHWM")
watcher.kill
alive = ui.is_alive
ui.quit

puts format("do_import of %s of %d triangles: %.2f s, returned %s, viewer alive %s", what, triangles, took, outcome,
            alive)
puts format("host peak memory grew by %d MB; longest stretch other threads waited %.2f s; viewer peak %d MB",
            (host_peak - before) / 1024, longest, viewer_peak / 1024)
