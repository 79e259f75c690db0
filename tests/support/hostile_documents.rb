# frozen_string_literal: true

# Host documents that no real model is, for the importer's tests: definitions
# placed inside each other, a chain nested deeper than the importer follows, a
# tree of more triangles than the viewer holds, and many instances of one
# triangle. Each adds to doc (a VellicorHost::HostDocument) and answers it.
module HostileDocuments
  TRIANGLE = [[0, 0, 0], [1, 0, 0], [0, 1, 0]].freeze
  IDENTITY = VellicorHost::HostDocument::IDENTITY

  module_function

  # A holds two B and B holds two A, each with a triangle; A placed by transform.
  def cycle(doc = VellicorHost::HostDocument.new, transform: IDENTITY)
    a = doc.definition("A")
    b = doc.definition("B")
    [a, b].each { |d| doc.face(TRIANGLE, into: d) }
    2.times do
      doc.instance(b, into: a)
      doc.instance(a, into: b)
    end
    doc.instance(a, transform: transform)
    doc
  end

  # D0 places D1, which places D2, ..., each with a triangle; D0 placed by transform.
  def chain(length, doc = VellicorHost::HostDocument.new, transform: IDENTITY)
    chain = Array.new(length) { |i| doc.definition("D#{i}").tap { |d| doc.face(TRIANGLE, into: d) } }
    chain.each_cons(2) { |outer, inner| doc.instance(inner, into: outer) }
    doc.instance(chain.first, transform: transform)
    doc
  end

  # levels definitions, each placing the next twice; the last holds a triangle:
  # 2**(levels - 1) triangles.
  def doubling(levels, doc = VellicorHost::HostDocument.new)
    tree = Array.new(levels) { |i| doc.definition("L#{i}") }
    tree.each_cons(2) { |outer, inner| 2.times { doc.instance(inner, into: outer) } }
    doc.face(TRIANGLE, into: tree.last)
    doc.instance(tree.first)
    doc
  end

  # count instances of a one-triangle definition, side by side.
  def many_instances(count, doc = VellicorHost::HostDocument.new)
    box = doc.definition("Box")
    doc.face(TRIANGLE, into: box)
    count.times { |i| doc.instance(box, transform: VellicorHost::HostDocument.transform(translation: [i, 0, 0])) }
    doc
  end
end
