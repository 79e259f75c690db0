# frozen_string_literal: true

module VellicorHost
  # The viewer's stored parameters cross to Ruby as integer arrays: the byte
  # count, one signed little-endian 32-bit word per whole 4 bytes, then the last
  # 1 to 3 bytes in the low bytes of one more integer.
  module ParameterBlock
    module_function

    def to_array(bytes)
      bytes = bytes.b
      words = bytes.bytesize / 4
      array = [bytes.bytesize]
      array.concat(bytes.byteslice(0, words * 4).unpack("l<*"))
      rest = bytes.byteslice(words * 4..)
      array << (rest + "\0" * (4 - rest.bytesize)).unpack1("l<") unless rest.empty?
      array
    end

    def to_bytes(array)
      raise ArgumentError, "not a parameter array" unless valid?(array)

      count = array[0]
      words = array[1, count / 4].pack("l<*")
      return words if (count % 4).zero?

      words + [array.last].pack("l<").byteslice(0, count % 4)
    end

    INT32 = (-(1 << 31)...(1 << 31))

    def valid?(array)
      return false unless array.is_a?(Array) && array[0].is_a?(Integer) && array[0] >= 0

      array.size == 1 + (array[0] + 3) / 4 && array.drop(1).all? { |x| x.is_a?(Integer) && INT32.cover?(x) }
    end
  end
end
