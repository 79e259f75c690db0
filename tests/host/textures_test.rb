# frozen_string_literal: true

require "minitest/autorun"
require "tmpdir"
require "zlib"
require_relative "../support/child_process"

# The committed textures are the script's output, and each is a sound PNG.
class TexturesTest < Minitest::Test
  ROOT = File.expand_path("../..", __dir__)
  FOLDER = File.join(ROOT, "host/samples/cottage/textures")

  def chunks(bytes)
    assert_equal [137, 80, 78, 71, 13, 10, 26, 10].pack("C*"), bytes[0, 8]
    pos = 8
    list = []
    while pos < bytes.bytesize
      length = bytes[pos, 4].unpack1("N")
      type = bytes[pos + 4, 4]
      data = bytes[pos + 8, length]
      assert_equal Zlib.crc32(type + data), bytes[pos + 8 + length, 4].unpack1("N"), type
      list << [type, data]
      pos += 12 + length
    end
    list
  end

  def test_the_script_draws_exactly_the_committed_files
    Dir.mktmpdir do |dir|
      assert ChildProcess.run(RbConfig.ruby, File.join(ROOT, "host/tools/make_textures.rb"), dir)
      made = Dir.children(dir).sort
      assert_equal Dir.children(FOLDER).sort, made
      made.each do |name|
        assert File.binread(File.join(dir, name)) == File.binread(File.join(FOLDER, name)), "#{name} differs"
      end
    end
  end

  def test_every_texture_is_a_whole_png
    Dir.glob(File.join(FOLDER, "*.png")).each do |path|
      list = chunks(File.binread(path))
      assert_equal %w[IHDR IDAT IEND], list.map(&:first)
      width, height, depth, colour = list[0][1].unpack("NNCC")
      channels = colour == 6 ? 4 : 3
      assert_equal 8, depth
      assert_equal (width * channels + 1) * height, Zlib::Inflate.inflate(list[1][1]).bytesize, path
    end
  end
end
