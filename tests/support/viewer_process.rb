# frozen_string_literal: true

# The viewers that this Ruby (or a child of its, such as the demo) started, as the
# end-to-end tests and the Reload benchmark look for them: running VLApp processes
# whose parent is that process (one that ended but was not yet reaped is not counted).
module ViewerProcess
  module_function

  def running(parent = Process.pid)
    Dir.glob("/proc/[0-9]*/stat").filter_map do |path|
      stat = File.read(path)
      state, parent_id = stat.split(") ").last.split
      next unless stat[/\((.*)\)/, 1] == "VLApp" && parent_id.to_i == parent && !%w[Z X].include?(state)

      File.basename(File.dirname(path)).to_i
    rescue SystemCallError
      nil
    end
  end

  # The youngest of them.
  def pid(parent = Process.pid) = running(parent).max
end
