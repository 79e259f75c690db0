# frozen_string_literal: true

module VellicorHost
  # Small 3-vector helpers on plain arrays [x, y, z].
  module Vector
    module_function

    def add(a, b) = [a[0] + b[0], a[1] + b[1], a[2] + b[2]]
    def sub(a, b) = [a[0] - b[0], a[1] - b[1], a[2] - b[2]]
    def mul(a, s) = [a[0] * s, a[1] * s, a[2] * s]
    def dot(a, b) = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    def length(a) = Math.sqrt(dot(a, a))

    def cross(a, b)
      [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    end

    def normalize(a)
      l = length(a)
      l.zero? ? [0.0, 0.0, 0.0] : mul(a, 1.0 / l)
    end

    # Rotation about +z by angle radians.
    def rotate_z(a, angle)
      c = Math.cos(angle)
      s = Math.sin(angle)
      [a[0] * c - a[1] * s, a[0] * s + a[1] * c, a[2]]
    end
  end
end
