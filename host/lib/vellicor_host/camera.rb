# frozen_string_literal: true

module VellicorHost
  # The host's camera: eye, target and up in model inches, vertical field of
  # view in degrees (as the host keeps it); the viewer works in radians. The up
  # is the camera's own, at right angles to the view, as a modelling host gives
  # it: the world's up asked for turns with a view looking down or up (the viewer
  # takes up as given, and a view 20 degrees down drawn with the world's up comes
  # out sheared).
  class Camera
    attr_reader :eye, :target, :up, :fov

    def initialize(eye:, target:, up: [0.0, 0.0, 1.0], fov: 50.0)
      @eye = eye.map(&:to_f)
      @target = target.map(&:to_f)
      @up = Camera.up_across(direction, up.map(&:to_f))
      @fov = fov.to_f
    end

    # Unit, at right angles to the view, in the plane of the view and the up asked
    # for; a view along that up takes the world's y (else x) in its place.
    def self.up_across(direction, up)
      [up, [0.0, 1.0, 0.0], [1.0, 0.0, 0.0]].each do |wanted|
        across = Vector.sub(wanted, Vector.mul(direction, Vector.dot(wanted, direction)))
        return Vector.normalize(across) if Vector.length(across) > 1e-6 * Vector.length(wanted)
      end
      up
    end

    def direction = Vector.normalize(Vector.sub(@target, @eye))
    def fov_radians = @fov * Math::PI / 180.0

    # The arguments of do_rendering: eye, direction, up, field of view, and the
    # target point as the vector the viewer keeps with the camera.
    def rendering_arguments = [@eye, direction, @up, fov_radians, @target]

    # on_request_camera_info: eye, direction, up, field of view, orbit pivot.
    def info = [*@eye, *direction, *@up, fov_radians, *@target]

    # The camera the viewer reports (eye, direction, up, field of view in
    # radians); the target keeps its distance from the eye.
    def self.from_viewer(values, previous)
      eye = values[0, 3]
      direction = Vector.normalize(values[3, 3])
      distance = previous ? Vector.length(Vector.sub(previous.target, previous.eye)) : 100.0
      distance = 100.0 unless distance.positive?
      new(eye: eye, target: Vector.add(eye, Vector.mul(direction, distance)), up: values[6, 3],
          fov: values[9] * 180.0 / Math::PI)
    end

    def ==(other)
      other.is_a?(Camera) && eye == other.eye && target == other.target && up == other.up && fov == other.fov
    end
  end
end
