# frozen_string_literal: true

require "zlib"

# Writes 8-bit RGB or RGBA PNG files from a flat array of channel bytes.
module PngWriter
  SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10].pack("C*")

  module_function

  def chunk(type, data)
    [data.bytesize].pack("N") + type + data + [Zlib.crc32(type + data)].pack("N")
  end

  # pixels: width * height * channels integers 0..255, top row first.
  def encode(width, height, channels, pixels)
    raise ArgumentError, "channels must be 3 or 4" unless [3, 4].include?(channels)
    raise ArgumentError, "pixel count does not match the size" unless pixels.size == width * height * channels

    colour_type = channels == 4 ? 6 : 2
    header = [width, height, 8, colour_type, 0, 0, 0].pack("NNCCCCC")
    stride = width * channels
    raw = +"".b
    height.times do |y|
      raw << "\0".b << pixels[y * stride, stride].pack("C*")
    end
    SIGNATURE + chunk("IHDR", header) + chunk("IDAT", Zlib::Deflate.deflate(raw, Zlib::BEST_COMPRESSION)) +
      chunk("IEND", "")
  end

  def write(path, width, height, channels, pixels)
    File.binwrite(path, encode(width, height, channels, pixels))
  end
end
