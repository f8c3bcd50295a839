// TMethod<Sig>: the platform's "procedure of object", a (code, data) pair.
//
// Code is a plain function that receives Data first; calling the method calls Code(Data,
// args...). Two methods are equal when both parts are; an unassigned method has no code.
// Unlike std::function a method has identity and costs one indirect call, which is why
// sort and search routines take it. The object behind Data is not owned.
#pragma once

#include <utility>

template <typename Sig>
struct TMethod;

template <typename R, typename... A>
struct TMethod<R(A...)> {
    using TCode = R (*)(void* Data, A... args);
    TCode Code = nullptr;
    void* Data = nullptr;

    constexpr TMethod() = default;
    constexpr TMethod(std::nullptr_t) {}
    constexpr TMethod(TCode code, void* data) : Code(code), Data(data) {}

    R operator()(A... args) const { return Code(Data, std::forward<A>(args)...); }
    constexpr explicit operator bool() const { return Code != nullptr; }
    constexpr bool operator==(const TMethod&) const = default;

    // A method that calls the member function Fn of obj.
    template <auto Fn, typename T>
    static TMethod Of(T* obj) {
        return TMethod(
            [](void* d, A... args) -> R {
                return (static_cast<T*>(d)->*Fn)(std::forward<A>(args)...);
            },
            const_cast<void*>(static_cast<const void*>(obj)));
    }
    // A method that calls a callable object the caller keeps alive (a lambda, a functor).
    template <typename F>
    static TMethod OfCallable(F& f) {
        return TMethod(
            [](void* d, A... args) -> R { return (*static_cast<F*>(d))(std::forward<A>(args)...); },
            const_cast<void*>(static_cast<const void*>(&f)));
    }
};
