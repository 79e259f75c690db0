# frozen_string_literal: true

# The viewer that this Ruby started, as the end-to-end tests and the Reload
# benchmark look for it: the youngest running VLApp whose parent is this process.
module ViewerProcess
  module_function

  def pid
    pids = Dir.glob("/proc/[0-9]*/stat").filter_map do |path|
      stat = File.read(path)
      state, parent = stat.split(") ").last.split
      next unless stat[/\((.*)\)/, 1] == "VLApp" && parent.to_i == Process.pid && !%w[Z X].include?(state)

      File.basename(File.dirname(path)).to_i
    rescue SystemCallError
      nil
    end
    pids.max
  end
end
