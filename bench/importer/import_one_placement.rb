# frozen_string_literal: true

# One placement that expands to millions of triangles: LEVELS definitions, each
# holding two instances of the next, one triangle in the last, the first placed
# once (2**(LEVELS - 1) triangles; 25 levels give 16.7 million). Imported by
# do_import into a viewer that runs the renderer's real intake without a window.
# Needs the stand-in host's VLHost.
#
#   ruby bench/importer/import_one_placement.rb build/stage build/bench/extension/bench_intake_viewer build/host [LEVELS]
#
# Prints the import's seconds, how the call ended, how much the host's peak
# resident memory grew during it, the longest stretch in which another Ruby
# thread could not run, and the viewer's peak memory.

require_relative "../extension/bench_extension"

stage, viewer, host, levels = ARGV
abort "usage: import_one_placement.rb STAGE_DIR INTAKE_VIEWER HOST_EXT_DIR [LEVELS]" unless stage && viewer && host
BenchExtension.load(stage, viewer)
require File.expand_path("VLHost", host)
require_relative "../../host/lib/vellicor_host"

LEVELS = (levels || 25).to_i

def document
  doc = VellicorHost::HostDocument.new
  tree = Array.new(LEVELS) { |i| doc.definition("L#{i}") }
  tree.each_cons(2) { |outer, inner| 2.times { doc.instance(inner, into: outer) } }
  doc.face([[0, 0, 0], [1, 0, 0], [0, 1, 0]], into: tree.last)
  doc.instance(tree.first)
  doc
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

handle = document.register
ui = Vellicor_SUInterface.new
ui.init_renderer(BenchExtension::Callbacks.new, nil)
abort "the intake viewer did not start" unless ui.is_alive
pid = viewer_pid

longest = 0.0
ticker = Thread.new do
  loop do
    t = now
    sleep 0.01
    longest = [longest, now - t].max
  end
end
viewer_peak = 0
watcher = Thread.new { loop { viewer_peak = [viewer_peak, status_kb(pid, "VmRSS")].max if pid; sleep 0.05 } }

File.write("/proc/self/clear_refs", "5") # the peak starts from here
before = status_kb(Process.pid, "VmRSS")
started = now
outcome = begin
  ui.do_import(handle, "/models/tree.skp").inspect
rescue StandardError => e
  "#{e.class}: #{e.message}"
end
took = now - started
host_peak = status_kb(Process.pid, "VmHWM")
ticker.kill
watcher.kill
alive = ui.is_alive
ui.quit

puts format("do_import of one placement of %d triangles: %.2f s, returned %s, viewer alive %s", 2**(LEVELS - 1), took,
            outcome, alive)
puts format("host peak memory grew by %d MB; longest stretch other threads waited %.2f s; viewer peak %d MB",
            (host_peak - before) / 1024, longest, viewer_peak / 1024)
