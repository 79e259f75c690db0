# frozen_string_literal: true

# The viewers that this Ruby started, as the end-to-end tests and the Reload
# benchmark look for them: running VLApp processes whose parent is this process
# (one that ended but was not yet reaped is not counted).
module ViewerProcess
  module_function

  def running
    Dir.glob("/proc/[0-9]*/stat").filter_map do |path|
      stat = File.read(path)
      state, parent = stat.split(") ").last.split
      next unless stat[/\((.*)\)/, 1] == "VLApp" && parent.to_i == Process.pid && !%w[Z X].include?(state)

      File.basename(File.dirname(path)).to_i
    rescue SystemCallError
      nil
    end
  end

  # The youngest of them.
  def pid = running.max
end
