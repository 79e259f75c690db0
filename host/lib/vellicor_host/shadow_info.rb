# frozen_string_literal: true

module VellicorHost
  # The host's sun settings: place, north angle (degrees in the host, radians
  # for the viewer), local date and time, time zone in hours.
  class ShadowInfo
    attr_accessor :north_angle, :latitude, :longitude, :time, :time_zone

    def initialize(latitude:, longitude:, time:, time_zone:, north_angle: 0.0)
      @north_angle = north_angle.to_f
      @latitude = latitude.to_f
      @longitude = longitude.to_f
      @time = time # [year, month, day, hour, minute, second]
      @time_zone = time_zone.to_f
    end

    # set_background_settings and on_request_shadow_info take the same ten values.
    def to_a
      [@north_angle * Math::PI / 180.0, @latitude, @longitude, *@time.map(&:to_i), @time_zone]
    end

    def info = [*to_a[0, 9], @time_zone.truncate]

    # The viewer sends its date and time as six numbers.
    def time_from_viewer(values)
      @time = values[0, 6].map { |v| v.to_f.round }
    end
  end
end
