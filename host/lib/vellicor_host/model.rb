# frozen_string_literal: true

module VellicorHost
  # A host model: materials in the order they are appended, static meshes and
  # billboards, lights, light-emitting surfaces, sun settings, the camera, named
  # views (scenes) and the attribute dictionary the viewer stores into.
  class Model
    Billboard = Struct.new(:mesh, :pivot, :facing)
    Scene = Struct.new(:name, :camera, :use_time, :time)
    # A light-emitting surface: power, colour and triangles (three corners each).
    EmittingSurface = Struct.new(:power, :colour, :triangles)

    attr_reader :path, :materials, :meshes, :billboards, :lights, :emitting_surfaces, :scenes, :attributes
    attr_accessor :camera, :shadow_info

    def initialize(path)
      @path = path
      @materials = {}
      @meshes = []
      @billboards = []
      @lights = []
      @emitting_surfaces = []
      @scenes = []
      @attributes = AttributeDictionary.new
    end

    def material(name, **options)
      raise ArgumentError, "material #{name} defined twice" if @materials.key?(name)

      @materials[name] = Material.new(name, **options)
    end

    # Faces refer to materials by the order in which they were appended.
    def material_index = @materials.keys.each_with_index.to_h

    def mesh
      builder = MeshBuilder.new(@materials)
      yield builder
      @meshes << builder unless builder.empty?
      builder
    end

    # A mesh that turns about the vertical through pivot to face the camera;
    # facing is the direction its front points to as built.
    def billboard(pivot, facing)
      builder = MeshBuilder.new(@materials)
      yield builder
      @billboards << Billboard.new(builder, pivot, facing)
      builder
    end

    def point_light(colour, position)
      @lights << [0, *colour, *position]
    end

    # Angles in degrees: the beam (inner) and the wide beam (outer) half-angles.
    def spot_light(colour, position, direction, beam, wide_beam)
      @lights << [1, *colour, *position, *Vector.normalize(direction), beam * Math::PI / 180.0,
                  wide_beam * Math::PI / 180.0]
    end

    def emitting_surface(power, colour, triangles)
      @emitting_surfaces << EmittingSurface.new(power, colour, triangles)
    end

    def scene(name, camera, use_time: false, time: nil)
      @scenes << Scene.new(name, camera, use_time, time || shadow_info&.time)
    end

    # The flat array of on_get_scenes: 21 elements per scene.
    def scene_list
      @scenes.flat_map do |s|
        c = s.camera
        [s.name, *c.eye, *c.direction, *c.up, c.fov_radians, s.use_time ? 1 : 0, *s.time.map(&:to_i),
         shadow_info.latitude, shadow_info.longitude, 0.0]
      end
    end

    def triangle_count
      (@meshes + @billboards.map(&:mesh)).sum(&:triangle_count)
    end
  end
end
