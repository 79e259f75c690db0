# frozen_string_literal: true

# Helper programs run to their end. Ruby's blocking wait for a child sleeps until
# the child-exit signal wakes it, and a signal the sanitizer runtimes hold back
# left a test waiting for a driver that had long exited; polling needs no signal.
module ChildProcess
  module_function

  # Runs the command; true when it exits with status 0. Options as for Process.spawn.
  def run(*command, **options)
    status = wait(Process.spawn(*command, **options))
    status.success?
  end

  # Runs the command and answers what it wrote to its standard output.
  def output(*command, **options)
    reader, writer = IO.pipe
    pid = Process.spawn(*command, out: writer, **options)
    writer.close
    text = reader.read
    reader.close
    wait(pid)
    text
  end

  def wait(pid)
    loop do
      _, status = Process.wait2(pid, Process::WNOHANG)
      return status if status

      sleep 0.02
    end
  end
end
