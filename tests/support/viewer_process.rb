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

  # The CPU seconds that process pid has used so far, all its threads (each thread's
  # schedstat counts nanoseconds: clock ticks would miss a few wake-ups a second);
  # 0 once it is gone, nil if it went while being read.
  def cpu_seconds(pid)
    Dir.glob("/proc/#{pid}/task/*/schedstat").sum { |path| File.read(path).split.first.to_i } / 1e9
  rescue SystemCallError
    nil
  end

  # How process pid ended, read once it has ended but before it is reaped: its exit
  # status, or "signal N"; nil when it still runs after seconds or was reaped
  # already. Its parent must not reap it meanwhile (for a viewer: the host's loop
  # is not pumped and is_alive not asked).
  def ended(pid, seconds)
    deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + seconds
    loop do
      # Fields from the state on; the 52nd of the line is the status as waitpid reports it.
      fields = File.read("/proc/#{pid}/stat").split(") ").last.split
      if fields[0] == "Z"
        status = fields[49].to_i
        return status & 0x7f == 0 ? status >> 8 : "signal #{status & 0x7f}"
      end
      return nil if Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline

      sleep 0.02
    rescue SystemCallError
      return nil
    end
  end
end
