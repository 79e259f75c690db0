# frozen_string_literal: true

# The stand-in host keeps what the viewer stored in a model from one run to the
# next, in a file of its own per model, replaced only by a complete save.

require "minitest/autorun"
require "minitest/mock"
require "tmpdir"
require_relative "../../host/samples/cottage"
require_relative "fake_interface"

class AttributeFileTest < Minitest::Test
  AF = VellicorHost::AttributeFile
  STORED = {
    "eye_height" => [4, 1_115_684_864],
    "background" => [8, 2, -1],
    "odd" => [6, 67_305_985, 1541],
    "empty" => [0],
    "presets" => [40_000, *Array.new(10_000) { |i| (i * 2_654_435_761) % (1 << 32) - (1 << 31) }]
  }.freeze

  def setup
    @folder = Dir.mktmpdir("vellicor-host-data")
    @warnings = []
    @warn = ->(text) { @warnings << text }
  end

  def teardown = FileUtils.rm_rf(@folder)

  def dictionary(entries = STORED)
    d = VellicorHost::AttributeDictionary.new
    entries.each { |name, array| assert d.store(name, array) }
    d
  end

  def file(model = "/models/Garden Cottage.skp") = AF.for_model(model, folder: File.join(@folder, "vellicor-host"))

  def test_what_a_run_saved_the_next_run_reads_and_nothing_else_is_left_behind
    saved = file
    assert saved.save(dictionary, warn: @warn)
    read = VellicorHost::AttributeDictionary.new
    assert_equal STORED.size, file.load_into(read, warn: @warn)
    assert_equal STORED, read.to_h
    assert_equal [File.basename(saved.path)], Dir.children(File.dirname(saved.path)), "no temporary file stays"
    assert_equal 0o600, File.stat(saved.path).mode & 0o777, "the user's own"
    assert_match(/\AGarden Cottage\.skp-\h{8}\.json\z/, File.basename(saved.path))
    refute_equal saved.path, file("/elsewhere/Garden Cottage.skp").path, "a model of the same name elsewhere"

    # A later save replaces the whole dictionary: removed entries stay removed.
    assert saved.save(dictionary("gamma" => [4, 1_065_353_216]), warn: @warn)
    read = VellicorHost::AttributeDictionary.new
    file.load_into(read, warn: @warn)
    assert_equal({ "gamma" => [4, 1_065_353_216] }, read.to_h)

    # What the file already holds is not written again: the host does not wait for the disk.
    inode = File.stat(saved.path).ino
    assert saved.save(dictionary("gamma" => [4, 1_065_353_216]), warn: @warn)
    assert_equal inode, File.stat(saved.path).ino, "the file is left as it is"
    assert saved.save(dictionary("gamma" => [4, 1_065_353_217]), warn: @warn)
    refute_equal inode, File.stat(saved.path).ino, "a change replaces it"
    assert_empty @warnings
  end

  def test_no_file_yet_is_a_model_with_nothing_stored
    read = VellicorHost::AttributeDictionary.new
    assert_equal 0, file.load_into(read, warn: @warn)
    assert read.empty?
    assert_empty @warnings
  end

  def test_a_file_that_is_not_one_is_kept_aside_and_broken_entries_are_left_out
    good = { "format" => 1, "model" => "/m", "attributes" => { "gamma" => [4, 1_065_353_216] } }
    [
      ["not JSON", "{ \"format\": 1, ", 0],
      ["another format", JSON.generate(good.merge("format" => 2)), 0],
      ["no table", JSON.generate("format" => 1, "attributes" => [1, 2]), 0],
      ["a list", "[1, 2, 3]", 0],
      ["deeply nested", "#{'[' * 500}#{']' * 500}", 0],
      ["not UTF-8", "{\"format\": 1, \"attributes\": {\"\xFF\": [0]}}".b, 0],
      ["bad entries", JSON.generate(good.merge("attributes" => {
        "gamma" => [4, 1_065_353_216], "short" => [8, 1], "float" => [4, 1.5], "wide" => [4, 1 << 31],
        "text" => "eye", "negative" => [-4]
      })), 1]
    ].each do |what, text, taken|
      saved = file
      FileUtils.mkdir_p(File.dirname(saved.path))
      File.binwrite(saved.path, text)
      @warnings.clear
      read = VellicorHost::AttributeDictionary.new
      assert_equal taken, saved.load_into(read, warn: @warn), what
      refute_empty @warnings, what
      if taken.zero?
        assert read.empty?, what
        refute File.exist?(saved.path), what
        assert_equal text.b, File.binread("#{saved.path}.unreadable"), "#{what}: kept, not lost"
        File.delete("#{saved.path}.unreadable")
      else
        assert_equal({ "gamma" => [4, 1_065_353_216] }, read.to_h, what)
        assert_equal 5, @warnings.size, what
      end
    end
  end

  def test_a_save_that_fails_leaves_the_last_one_whole
    saved = file
    assert saved.save(dictionary, warn: @warn)
    before = File.binread(saved.path)
    File.stub(:rename, ->(*) { raise Errno::ENOSPC }) do
      refute saved.save(dictionary("gamma" => [4, 1]), warn: @warn)
    end
    assert_equal before, File.binread(saved.path)
    assert_equal [File.basename(saved.path)], Dir.children(File.dirname(saved.path)), "the temporary file is removed"
    assert_match(/not saved/, @warnings.last)
  end

  def test_the_folder_is_the_users_data_folder
    assert_equal "/data/vellicor-host", AF.folder("XDG_DATA_HOME" => "/data")
    home = File.join(Dir.home, ".local", "share", "vellicor-host")
    assert_equal home, AF.folder({})
    assert_equal home, AF.folder("XDG_DATA_HOME" => "relative/data"), "a relative one does not count"
  end

  # As the demo runs it: the viewer stores through the callbacks, the host saves as
  # it ends, and the next run answers the viewer's requests with what was stored.
  # A fresh run that stores something replaces the file and keeps the one it
  # replaced beside it, which the demo names.
  def test_a_host_keeps_what_the_viewer_stored_from_one_run_to_the_next
    kept = nil
    run = lambda do |fresh: false, &viewer|
      model = VellicorHost::Samples::Cottage.build
      saved = AF.for_model(model.path, folder: @folder)
      saved.load_into(model.attributes, warn: @warn) unless fresh
      session = VellicorHost::Session.new(model, interface: FakeInterface.new, pump: FakePump.new).start
      viewer&.call(session.callbacks)
      session.quit
      kept = saved.save_run(model.attributes, fresh: fresh, warn: @warn)
      session.callbacks
    end
    run.call { |cb| STORED.each { |name, array| cb.save_parameters(name, array) } }
    assert_nil kept, "a run that read the file keeps no copy"
    again = run.call
    STORED.each { |name, array| assert_equal array, again.load_parameters(name), name }
    fresh = run.call(fresh: true)
    STORED.each_key { |name| assert_nil fresh.load_parameters(name), name }
    assert_nil kept
    assert_equal STORED["eye_height"], run.call.load_parameters("eye_height"), "a fresh run that stored nothing"
    assert_equal 1, Dir.children(@folder).size, "nothing but the file"

    run.call(fresh: true) { |cb| cb.save_parameters("gamma", [4, 1_065_353_216]) }
    first = kept
    refute_nil first, "a fresh run that stored something keeps a copy"
    assert_nil run.call.load_parameters("eye_height"), "it replaced what the file kept"
    assert_equal @folder, File.dirname(first), "beside it"
    assert_match(/\AGarden Cottage\.skp-\h{8}\.before-\d{8}-\d{6}(-\d+)?\.json\z/, File.basename(first))
    copy = VellicorHost::AttributeDictionary.new
    assert_equal STORED.size, AF.new(first, "/models/Garden Cottage.skp").load_into(copy, warn: @warn)
    assert_equal STORED, copy.to_h, "the copy holds what was stored before"
    assert_equal 0o600, File.stat(first).mode & 0o777, "the user's own"

    # Another fresh run, in the same second or not, keeps a copy of its own.
    run.call(fresh: true) { |cb| cb.save_parameters("gamma", [4, 1_065_353_217]) }
    refute_nil kept
    refute_equal first, kept
    assert_equal 3, Dir.children(@folder).size, "the file and two copies, no temporary file"
    assert_empty @warnings
  end

  def test_a_dictionary_is_changed_once_something_is_stored_or_removed
    [->(d) { d.store("gamma", [4, 1]) }, ->(d) { d.delete("gamma") }].each do |change|
      d = VellicorHost::AttributeDictionary.new
      refute d.changed?
      change.call(d)
      assert d.changed?
    end
    d = VellicorHost::AttributeDictionary.new
    refute d.store("broken", [9]), "not a parameter array"
    refute d.changed?, "a refused entry changes nothing"
  end
end
