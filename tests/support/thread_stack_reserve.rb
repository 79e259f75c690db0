# frozen_string_literal: true

# What the libraries preloaded into this Ruby (a sanitizer's runtime) keep on
# every thread's stack. The C library puts a thread's static thread-local storage
# at the top of the thread's stack, and the thread sanitizer keeps its per-thread
# state there (768 KB with GCC 12): a Ruby thread asked for a small stack has that
# much less, and Ruby, which takes the thread's VM stack from the rest, overruns
# it while it starts the thread.
module ThreadStackReserve
  PT_TLS = 7

  module_function

  # Bytes of static thread-local storage of the libraries in LD_PRELOAD.
  def bytes
    ENV.fetch("LD_PRELOAD", "").split(/[:\s]+/).reject(&:empty?).sum { |path| tls_size(path) }
  end

  # The memory size of the thread-local segment of a 64-bit little-endian ELF file; 0 without one.
  def tls_size(path)
    File.open(path, "rb") do |file|
      header = file.read(64)
      return 0 unless header&.start_with?("\x7FELF\x02\x01".b)

      table = header[32, 8].unpack1("Q<")
      entry_size, entries = header[54, 4].unpack("S<S<")
      file.seek(table)
      entries.times do
        entry = file.read(entry_size)
        return 0 unless entry&.bytesize == entry_size
        return entry[40, 8].unpack1("Q<") if entry[0, 4].unpack1("L<") == PT_TLS
      end
    end
    0
  rescue SystemCallError
    0
  end
end
