# frozen_string_literal: true

# The 16.7-million-triangle placement of import_one_placement.rb, imported while
# as many busy processes as the machine has cores run beside it: the viewer then
# gets only a share of the CPU, and the import must still arrive whole, the
# viewer still running (a slow viewer is not a lost one). Runs
# import_one_placement.rb unchanged, as a child, and prints its lines and the
# machine's load.
#
#   ruby bench/importer/import_beside_busy_cores.rb build/stage build/bench/extension/bench_intake_viewer build/host [LEVELS]
#
# Exits 1 when the import did not arrive whole.

require "etc"
require "rbconfig"

abort "usage: import_beside_busy_cores.rb STAGE_DIR INTAKE_VIEWER HOST_EXT_DIR [LEVELS]" if ARGV.size < 3

cores = Etc.nprocessors
busy = Array.new(cores) { Process.spawn(RbConfig.ruby, "-e", "loop {}") }
begin
  sleep 1 # the load is there before the import starts
  script = File.expand_path("import_one_placement.rb", __dir__)
  output = IO.popen([RbConfig.ruby, script, *ARGV], err: %i[child out], &:read)
  load = File.read("/proc/loadavg").split.first(3).join(" ")
ensure
  busy.each { |pid| Process.kill(:KILL, pid) }
  busy.each { |pid| Process.wait(pid) }
end
puts output
puts "beside #{cores} busy processes on #{cores} cores; load average #{load}"
whole = output.include?("returned nil, viewer alive true")
puts whole ? "imported whole" : "NOT imported whole"
exit(whole ? 0 : 1)
