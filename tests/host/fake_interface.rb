# frozen_string_literal: true

# Stands in for Vellicor_SUInterface in the host runtime's tests: records every
# call and checks each argument's shape as the extension reads it, so a host
# script that would send the viewer a short or malformed array fails here.
class FakeInterface
  attr_reader :calls
  attr_accessor :alive

  def initialize
    @calls = []
    @alive = true
  end

  def names = @calls.map(&:first)
  def args(name) = @calls.select { |c| c.first == name }.map { |c| c[1..] }

  def init_renderer(callbacks, _unused)
    record(:init_renderer, callbacks)
    true
  end

  def init_reload = record(:init_reload)
  def prepare_renderer = record(:prepare_renderer)
  def start_billboard = record(:start_billboard)
  def quit = record(:quit)

  def is_alive
    record(:is_alive)
    @alive
  end

  # As the extension's: raises once the viewer is gone, and with import_error set.
  attr_accessor :import_error

  def do_import(handle, path)
    record(:do_import, handle, String(path))
    raise "do_import: no viewer runs; nothing was imported" unless @alive
    raise import_error if import_error
  end

  def do_rendering(eye, direction, up, fov, vector)
    [eye, direction, up, vector].each { |v| vec3!(v) }
    number!(fov)
    record(:do_rendering, eye, direction, up, fov, vector)
  end

  def append_material(a)
    array!(a, 19)
    (0..15).each { |i| number!(a[i]) unless i == 12 || i == 14 }
    [12, 14, 16].each { |i| raise TypeError, "element #{i} is not an Integer" unless a[i].is_a?(Integer) }
    raise TypeError, "texture path is not a String" if a[16].positive? && !a[17].is_a?(String)
    raise ArgumentError, "texture path too long" if a[17].to_s.bytesize > 259

    number!(a[18])
    record(:append_material, a)
  end

  def append_light(a)
    raise ArgumentError, "light array of #{a.size}" unless a.size == (a[0].zero? ? 7 : 12)

    a.each { |x| number!(x) }
    record(:append_light, a)
  end

  def append_lem_light(a)
    raise ArgumentError, "partial triangle" unless ((a.size - 4) % 9).zero? && a.size > 4

    a.each { |x| number!(x) }
    record(:append_lem_light, a)
  end

  def append_faces(vertices, indices)
    raise ArgumentError, "vertex array not in tens" unless (vertices.size % 10).zero?
    raise ArgumentError, "index array not in fours" unless (indices.size % 4).zero?

    vertices.each { |x| number!(x) }
    indices.each { |x| raise TypeError, "index #{x.inspect}" unless x.is_a?(Integer) }
    record(:append_faces, vertices, indices)
  end

  def end_billboard(pivot, direction)
    vec3!(pivot)
    vec3!(direction)
    record(:end_billboard, pivot, direction)
  end

  def set_background_settings(a)
    array!(a, 10)
    a.each { |x| number!(x) }
    (3..8).each { |i| raise TypeError, "element #{i} is not an Integer" unless a[i].is_a?(Integer) }
    record(:set_background_settings, a)
  end

  def show_message(text) = record(:show_message, String(text))
  def set_progress(value) = record(:set_progress, number!(value))
  def set_model_name(path) = record(:set_model_name, String(path))

  private

  def record(*call)
    @calls << call
    nil
  end

  def number!(x)
    raise TypeError, "#{x.inspect} is not a number" unless x.is_a?(Numeric)
    raise ArgumentError, "#{x} is not finite" unless x.to_f.finite?

    x
  end

  def array!(a, size)
    raise TypeError, "not an Array" unless a.is_a?(Array)
    raise ArgumentError, "array of #{a.size}, want #{size}" unless a.size == size
  end

  def vec3!(v)
    array!(v, 3)
    v.each { |x| number!(x) }
  end
end

# Plays the viewer's side of the host loop: each pump delivers the next
# scripted callback, if any.
class FakePump
  attr_reader :pumped

  def initialize(&script)
    @script = script
    @pumped = 0
  end

  def pump(_seconds)
    @pumped += 1
    @script&.call(@pumped)
  end
end
