# frozen_string_literal: true

require "digest"
require "fileutils"
require "json"

module VellicorHost
  # Where the stand-in host keeps a model's attribute dictionary between runs, as
  # a real host keeps it inside the saved model: one JSON file per model path in
  # the user's data folder ($XDG_DATA_HOME/vellicor-host, else
  # ~/.local/share/vellicor-host). A save writes a temporary file beside it and
  # renames it over the old one only once it is complete, so an interrupted save
  # leaves the last one whole.
  class AttributeFile
    FORMAT = 1
    # Far above anything the viewer stores (its command block holds at most 64 MiB).
    MOST_BYTES = 256 * 1024 * 1024

    # A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules have it.
    def self.folder(env = ENV)
      base = env["XDG_DATA_HOME"].to_s
      base = File.join(Dir.home, ".local", "share") unless base.start_with?("/")
      File.join(base, "vellicor-host")
    end

    # The file of the model saved at path: named after the model, told apart from
    # models of the same name in other folders by a digest of its full path.
    def self.for_model(path, folder: self.folder)
      full = File.expand_path(path)
      new(File.join(folder, "#{File.basename(full)}-#{Digest::SHA256.hexdigest(full)[0, 8]}.json"), full)
    end

    attr_reader :path, :model_path

    def initialize(path, model_path)
      @path = path
      @model_path = model_path
    end

    # Fills the dictionary from the file; answers how many entries it took. No
    # file means nothing stored yet. A file that cannot be read as one is moved
    # aside (to path.unreadable) so that the next save does not destroy it; an
    # entry that is not a parameter array is left out. Problems go to warn.
    def load_into(dictionary, warn: ->(text) { Kernel.warn(text) })
      return 0 unless File.exist?(@path)

      attributes = read_attributes
      taken = 0
      attributes.each do |name, array|
        if dictionary.store(name, array)
          taken += 1
        else
          warn.call("#{@path}: #{name.inspect} is not a stored parameter; left out")
        end
      end
      taken
    rescue SystemCallError, IOError, JSON::ParserError, FormatError => e
      aside = "#{@path}.unreadable"
      moved = begin
        File.rename(@path, aside)
        true
      rescue SystemCallError
        false
      end
      warn.call("#{@path}: #{e.message}; the model starts without stored attributes" \
                "#{moved ? " (the file is kept as #{aside})" : ''}")
      0
    end

    # Writes the dictionary's entries; answers true once they are in place.
    # On failure the last saved file stays as it was and the reason goes to warn.
    # A file that already holds them is left as it is: the host closes at once
    # instead of waiting for the disk.
    def save(dictionary, warn: ->(text) { Kernel.warn(text) })
      text = contents(dictionary, warn)
      return true if unchanged?(text)

      folder = File.dirname(@path)
      FileUtils.mkdir_p(folder, mode: 0o700)
      temporary = nil
      File.open(temporary_name(folder), File::WRONLY | File::CREAT | File::EXCL, 0o600) do |file|
        temporary = file.path
        file.write(text)
        file.flush
        file.fsync
      end
      File.rename(temporary, @path)
      temporary = nil
      true
    rescue SystemCallError, IOError => e
      warn.call("#{@path}: the model's attributes were not saved: #{e.message}")
      false
    ensure
      File.unlink(temporary) if temporary && File.exist?(temporary)
    end

    # What a run saves as it ends. A run that opened the model without what was
    # stored (the demo's --fresh) and stored nothing itself leaves the file alone;
    # one that stored something replaces it, and keeps the file it replaces as a
    # copy beside it first, so that nothing stored before is lost. Answers the
    # copy's path, or nil when no copy was made.
    def save_run(dictionary, fresh:, warn: ->(text) { Kernel.warn(text) })
      unless fresh
        save(dictionary, warn: warn)
        return nil
      end
      return nil unless dictionary.changed?

      text = contents(dictionary, warn)
      copy = File.file?(@path) && !unchanged?(text) ? keep_copy(warn) : nil
      # Without its copy the stored file is not replaced.
      return nil if copy == false

      save(dictionary, warn: warn) ? copy : nil
    end

    class FormatError < StandardError; end

    private

    def unchanged?(text)
      File.file?(@path) && File.size(@path) == text.bytesize && File.binread(@path) == text
    rescue SystemCallError, IOError
      false
    end

    def read_attributes
      raise FormatError, "larger than #{MOST_BYTES} bytes" if File.size(@path) > MOST_BYTES

      text = File.read(@path, mode: "r:UTF-8")
      raise FormatError, "not UTF-8 text" unless text.valid_encoding?

      data = JSON.parse(text)
      raise FormatError, "not a Vellicor host attribute file" unless data.is_a?(Hash) && data["format"] == FORMAT

      attributes = data["attributes"]
      raise FormatError, "no attribute table" unless attributes.is_a?(Hash)

      attributes
    end

    # One entry a line, so that the file can be read and compared by a person.
    def contents(dictionary, warn)
      entries = dictionary.to_h.filter_map do |name, array|
        key = name.dup.force_encoding(Encoding::UTF_8)
        next "    #{JSON.generate(key)}: #{JSON.generate(array)}" if key.valid_encoding?

        warn.call("#{@path}: an attribute name that is not UTF-8 (#{name.inspect}) is not saved")
        nil
      end
      body = entries.empty? ? "{}" : "{\n#{entries.join(",\n")}\n  }"
      "{\n  \"format\": #{FORMAT},\n  \"model\": #{JSON.generate(@model_path)},\n  \"attributes\": #{body}\n}\n"
    end

    # The file as it is now, under a name of its own beside it: the name, the time,
    # and a number should another copy of that second exist. Answers its path, or
    # false (with the reason to warn) when it could not be made whole.
    def keep_copy(warn)
      bytes = File.binread(@path)
      base = File.join(File.dirname(@path), "#{File.basename(@path, '.json')}.before-#{Time.now.strftime('%Y%m%d-%H%M%S')}")
      made = nil
      (1..).each do |n|
        copy = n == 1 ? "#{base}.json" : "#{base}-#{n}.json"
        begin
          File.open(copy, File::WRONLY | File::CREAT | File::EXCL, 0o600) do |file|
            made = copy
            file.write(bytes)
            file.flush
            file.fsync
          end
          return copy
        rescue Errno::EEXIST
          next
        end
      end
    rescue SystemCallError, IOError => e
      begin
        File.unlink(made) if made
      rescue SystemCallError
        nil
      end
      warn.call("#{@path}: no copy of the stored attributes could be kept, so they are not replaced: #{e.message}")
      false
    end

    def temporary_name(folder)
      File.join(folder, ".#{File.basename(@path)}.#{Process.pid}.#{rand(1 << 32).to_s(16)}.tmp")
    end
  end
end
